// SPDX-License-Identifier: MIT
// Seams through which tests reach time, the heaps, the screen and I/O
// failures of the Linux and Windows platforms (their test variant only; the
// DOS build has none). The program itself never calls these.
#pragma once

#include <cstdint>

#include "platform/bios.h"

// The services that failure injection can target.
enum DosService : uint8_t {
    SVC_CREATE,
    SVC_OPEN,
    SVC_CLOSE,
    SVC_READ,
    SVC_WRITE,
    SVC_SEEK,
    SVC_DUP,
    SVC_COMMIT,
    SVC_GET_TIME,
    SVC_SET_TIME,
    SVC_FIND_FIRST,
    SVC_DELETE,
    SVC_RENAME,
    SVC_GET_ATTR,
    SVC_SET_ATTR,
    SVC_CREATE_NEW,
    SVC_COPY_PERMISSIONS,
    SVC_FIND_NEXT,
    SVC_ANY, // every file service above, counted together
    SVC_COUNT
};

// An injected "error" that makes a write succeed short, as on a full disk.
constexpr uint16_t INJECT_SHORT_WRITE = 0xFFFF;

// Makes calls nth, nth + 1, ... nth + times - 1 of the service (counted from
// now, 1 being the next call) fail with the DOS error code, with the class,
// action and locus DOS gives that code. One injection is armed at a time.
// The same is armed at start-up by KSTPACK_FAIL=service:nth:code[:times]
// (service as in platform_service_name).
void platform_fail_call(DosService service, uint32_t nth, uint16_t dos_error, uint32_t times = 1);
void platform_fail_reset(void);
// Makes each injected DOS error 83 come as DOS raises it: a critical error
// of the code (00h write-protected, 02h drive not ready, 0Ch general
// failure, ...) that the handler answered Fail; -1 (the default) for one no
// handler saw. KSTPACK_FAIL arms it as the code critN (N decimal).
void platform_fail_critical_code(int16_t code);
// Makes the next create or create new fail with the DOS error code after it
// made or opened its file, where its lock or its truncate could fail; 0
// disarms. platform_fail_reset disarms it too.
void platform_fail_after_create(uint16_t dos_error);
// Calls of a service since start-up (or the last reset), and failures injected.
uint32_t platform_calls(DosService service);
uint32_t platform_injected(void);
const char *platform_service_name(DosService service); // "create", "open", ...
// Closes every handle and gives back the five standard ones, clears the
// extended error and the DTA: the file state of a fresh process.
void platform_reset_files(void);

// Makes every sharing lock the Linux file services take fail with the host
// errno (EINVAL, EOPNOTSUPP: a file system without OFD locks; ENOLCK: a full
// lock table), 0 for the real locks; either way dos_sharing_unguarded starts
// again from false. Nothing on Windows, whose share modes are the system's.
void platform_refuse_share_locks(int host_errno);

// Heap capacities in bytes; takes effect for the blocks allocated from now on.
void platform_set_heap_limits(uint32_t near_bytes, uint32_t far_bytes);

// Replaces the BIOS tick count; null restores the real clock.
void platform_set_tick_source(uint32_t (*source)(void));
// Total iterations of cpu_spin since start-up.
uint64_t platform_spin_iterations(void);
// Off: the pauses run the calibrated delay loop even on the real clock, as
// on DOS, so that tests can count its passes; on (the default) they sleep.
void platform_set_sleeping(bool on);

// What the emulated video BIOS answers. The default is a VGA in mode 3 with 25
// rows. The cursor the program set shows in the BIOS data area (bios_data_byte:
// 50h column and 51h row of page 0, 61h start and 60h end scan line).
struct VideoSetup {
    bool has_display_combination; // AX=1A00h answers with AL=1Ah
    uint8_t display_code;         // BL of that answer
    bool has_ega_info;            // AH=12h BL=10h changes BX
    uint16_t equipment;           // INT 11h
    uint8_t video_mode;           // AH=0Fh
    uint8_t rows_byte;            // 0040h:0084h
};
// Installs a freshly started display: blank screens, cursor at 0,0, video and
// port counters at 0. Null installs the default.
void platform_set_video(const VideoSetup *setup);
// The emulated text screen as 80-column cells (character low, attribute high)
// at B000h (mono) or B800h (colour); rows of the active screen.
const uint16_t *platform_screen_cells(uint16_t segment);
// Reads of the CGA status port, and the last speaker frequency (0 when off)
// with the number of times the speaker was switched on.
uint32_t platform_port_reads(void);
uint16_t platform_speaker_frequency(void);
uint32_t platform_speaker_starts(void);
// Video BIOS calls made, with the AX of the last one (scroll, cursor calls).
uint32_t platform_video_calls(void);
VideoRegs platform_last_video_call(void);

// Runs body(context) with rt_exit caught: after the exit handlers, rt_exit
// comes back here instead of ending the process. The status rt_exit was
// given, or -1 when body returned.
int platform_catch_exit(void (*body)(void *context), void *context);
// Empties the exit-handler table.
void platform_reset_exit_handlers(void);
