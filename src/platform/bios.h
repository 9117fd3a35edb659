// SPDX-License-Identifier: MIT
// BIOS and hardware services the console and the delay loop use.
#pragma once

#include <cstdint>

// Registers of a video BIOS call (INT 10h), in and out.
struct VideoRegs {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
};

// INT 10h with the given registers; the BIOS's answer comes back in them.
void bios_video(VideoRegs *regs);
// INT 11h: the equipment word.
uint16_t bios_equipment(void);
// The timer tick count at 0040h:006Ch, both words read with interrupts off.
// It runs at 18.2065 Hz from local midnight and returns to 0 at 1,573,040.
uint32_t bios_ticks(void);
// A byte of the BIOS data area at 0040h:offset (0x84: screen rows minus one).
uint8_t bios_data_byte(uint16_t offset);
// Row of the text screen tells only a DOS user where the program returns
// to: a host that shows the screen as lines on stderr leaves it out there.
void screen_row_for_dos_only(uint8_t row);
// IN from an I/O port (the CGA status port 3DAh is the one used).
uint8_t port_in(uint16_t port);
// The runtime's sound and no-sound routines for the PC speaker.
void speaker_on(uint16_t frequency);
void speaker_off(void);
// An empty loop of the given number of iterations that the compiler keeps:
// the unit of work of the calibrated delay loop.
void cpu_spin(uint16_t iterations);
// Whether the platform can wait without the processor (timer_sleep): on
// Linux and Windows, while the tick is the real clock; never on DOS, where
// the wait is the calibrated loop.
bool timer_sleeps(void);
// Waits units x 10 ms, giving the processor up meanwhile; only where
// timer_sleeps holds.
void timer_sleep(uint16_t units);
