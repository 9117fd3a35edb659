// Placeholder until the emulated text screen lands.
#include <cstdint>

#include "platform/linux/host.h"

static uint8_t screen_memory[2][0x8000];

uint8_t *linux_screen_segment(uint16_t segment, uint16_t offset) {
    return &screen_memory[segment == 0xB000 ? 0 : 1][offset & 0x7FFF];
}

void linux_before_exit(void) {}
