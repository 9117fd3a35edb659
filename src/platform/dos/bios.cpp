// SPDX-License-Identifier: MIT
// BIOS and hardware services of the DOS build: the video BIOS, the equipment
// word, the BIOS data area, I/O ports, the speaker through timer channel 2
// and the spin loop of the delay calibration.
#include "platform/bios.h"

#include "platform/dos/dos_host.h"
#include "platform/far_mem.h"

namespace {

constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr uint16_t TICKS_LOW = 0x6C;
constexpr uint16_t TICKS_HIGH = 0x6E;
constexpr uint32_t TIMER_CLOCK_HZ = 1193182;
constexpr uint16_t PIT_CHANNEL2 = 0x42;
constexpr uint16_t PIT_COMMAND = 0x43;
constexpr uint16_t SPEAKER_PORT = 0x61;

void port_out(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

} // namespace

void bios_video(VideoRegs *regs) {
    DosRegs r;
    dos_regs_init(&r, regs->ax);
    r.bx = regs->bx;
    r.cx = regs->cx;
    r.dx = regs->dx;
    bios_int10(&r);
    regs->ax = r.ax;
    regs->bx = r.bx;
    regs->cx = r.cx;
    regs->dx = r.dx;
}

uint16_t bios_equipment(void) {
    DosRegs r;
    dos_regs_init(&r, 0);
    bios_int11(&r);
    return r.ax;
}

uint32_t bios_ticks(void) {
    uint16_t low, high;
    // The timer interrupt updates both words; with interrupts off the pair
    // is read as one value.
    asm volatile("pushfw\n\t"
                 "cli\n\t"
                 "movw %w2, %%fs\n\t"
                 "movw %%fs:%c3, %0\n\t"
                 "movw %%fs:%c4, %1\n\t"
                 "popfw"
                 : "=&r"(low), "=&r"(high)
                 : "r"(BIOS_DATA_SEGMENT), "i"(TICKS_LOW), "i"(TICKS_HIGH)
                 : "memory");
    return static_cast<uint32_t>(high) << 16 | low;
}

uint8_t bios_data_byte(uint16_t offset) {
    return far_peek8(far_make(BIOS_DATA_SEGMENT, offset));
}

uint8_t port_in(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void speaker_on(uint16_t frequency) {
    if (frequency == 0) {
        speaker_off();
        return;
    }
    uint32_t divisor = TIMER_CLOCK_HZ / frequency;
    if (divisor > 0xFFFF) divisor = 0xFFFF;
    port_out(PIT_COMMAND, 0xB6); // channel 2, low then high byte, square wave
    port_out(PIT_CHANNEL2, static_cast<uint8_t>(divisor));
    port_out(PIT_CHANNEL2, static_cast<uint8_t>(divisor >> 8));
    port_out(SPEAKER_PORT, static_cast<uint8_t>(port_in(SPEAKER_PORT) | 0x03));
}

void speaker_off(void) {
    port_out(SPEAKER_PORT, static_cast<uint8_t>(port_in(SPEAKER_PORT) & 0xFC));
}

// The screen is DOS's own, every row on it.
void screen_row_for_dos_only(uint8_t) {}

// DOS has no one to give the processor to: the delay loop spins.
bool timer_sleeps(void) {
    return false;
}

void timer_sleep(uint16_t) {}

void cpu_spin(uint16_t iterations) {
    uint32_t n = iterations;
    if (n == 0) return;
    asm volatile("1:\n\tdecl %0\n\tjnz 1b" : "+r"(n));
}
