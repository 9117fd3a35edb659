// SPDX-License-Identifier: MIT
// DOS services beside the file services: the date and time, the current
// directory, and, where the host maps drive letters onto its own
// directories, that mapping.
#pragma once

#include <cstdint>

// The answer of INT 21h AH=2Ah.
struct DosDate {
    uint16_t year; // 1980 to 2099
    uint8_t month; // 1 to 12
    uint8_t day;   // 1 to 31
};

// The answer of INT 21h AH=2Ch.
struct DosTime {
    uint8_t hour;       // 0 to 23
    uint8_t minute;     // 0 to 59
    uint8_t second;     // 0 to 59
    uint8_t hundredths; // 0 to 99
};

// AH=2Ah and AH=2Ch: today's local date and the local time of day.
void dos_get_date(DosDate *out);
void dos_get_time(DosTime *out);

// AH=3Bh, after AH=0Eh for a path that names a drive: makes the directory
// path names current, and its drive the current drive. On Linux a path
// without a drive letter is a Linux path, taken as it is; on Windows a
// drive the program did not map is Windows' own. The DOS program
// restores the drive and directory it started in when it ends, as the
// command line it was started from expects. 0, or a DOS error code (3, 5,
// 15); a failure is also the extended error, with dos_get_refusal's reason
// on the hosted builds (a link among the directories another account
// controls, docs/file-rules.md).
uint16_t dos_change_directory(const char *path);

// The host's own name of a directory the program looked in, for a message
// that says where: null or "" for the current directory, else a DOS path.
// On Linux and Windows the host path it maps onto (the directory of its
// drive, or the host's own tree); on DOS the DOS path, the current
// directory as "C:\KST". The DOS path as it is when it cannot be mapped.
// Written into room, cut to its size (at least 1).
void dos_host_directory_name(const char *dos_directory, char *room, uint16_t size);

// True where drive letters may be host directories that the program maps
// (Linux, Windows); false where they are the system's own drives (DOS).
bool dos_drives_mapped(void);
// Maps drive ('A' to 'Z') onto the host directory for the rest of the run,
// in place of what the environment says (KSTPACK_DRIVE_X); a null directory
// makes the drive absent (invalid drive). A relative directory is taken
// from the current directory now. 0, or a DOS error code: 3 when directory
// is no directory, 15 for a bad letter or where drives are not mapped.
uint16_t dos_map_drive(char drive, const char *directory);

// For unattended runs: installs a critical-error handler (INT 24h) that
// answers Fail, so that what DOS would ask the console about ("Abort, Retry,
// Fail?") fails the call with error 83 at once instead of waiting for a key.
// DOS gives the earlier handler back when the program ends. Linux and
// Windows have no such prompt: nothing is installed there.
extern "C" void dos_install_fail_handler(void);
// For attended runs: puts a watch before the critical-error handler in
// place (DOS's prompt), which records each critical error's code and leaves
// the answer to that handler. Nothing where there is no such prompt.
extern "C" void dos_install_critical_watch(void);
// DOS's code of the last critical error that the handler or the watch saw
// since the last call (the low byte of DI: 00h write-protected, 02h drive
// not ready, 0Ch general failure, ...), or -1 when none was seen; the
// record is cleared.
int16_t dos_take_critical_error(void);
