// SPDX-License-Identifier: MIT
// The date, the time and the current directory of the DOS build: one
// INT 21h call each, and the restoring of the start's drive and directory,
// which DOS keeps for the whole machine, not for a process.
#include "platform/dos_system.h"

#include <cstdint>
#include <cstring>

#include "platform/dos/dos_host.h"
#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/runtime.h"

namespace {

constexpr uint16_t DOS_DIRECTORY_ROOM = 64; // what AH=47h writes

uint16_t near_offset(const void *p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

uint8_t current_drive(void) { // 0 for A:
    DosRegs r;
    dos_regs_init(&r, 0x1900);
    dos_int21(&r);
    return static_cast<uint8_t>(r.ax & 0xFF);
}

void select_drive(uint8_t drive) {
    DosRegs r;
    dos_regs_init(&r, 0x0E00);
    r.dx = drive;
    dos_int21(&r);
}

// "X:\" and the drive's current directory, as AH=3Bh takes it back.
bool read_directory(uint8_t drive, char *out) {
    out[0] = static_cast<char>('A' + drive);
    out[1] = ':';
    out[2] = '\\';
    DosRegs r;
    dos_regs_init(&r, 0x4700);
    r.dx = static_cast<uint16_t>(drive + 1);
    r.si = near_offset(out + 3);
    return dos_int21(&r) == 0;
}

uint16_t set_directory(const char *path) {
    DosRegs r;
    dos_regs_init(&r, 0x3B00);
    r.dx = near_offset(path);
    return dos_int21(&r) == 0 ? 0 : r.ax;
}

// Where the program started: its drive, and the directory of the drive it
// changed to, restored at the end.
struct StartPlace {
    bool saved;
    uint8_t drive;
    char directory[3 + DOS_DIRECTORY_ROOM + 1];
};
StartPlace start_place;

void restore_start_place(void) {
    if (start_place.directory[0]) set_directory(start_place.directory);
    select_drive(start_place.drive);
}

} // namespace

void dos_host_directory_name(const char *dos_directory, char *room, uint16_t size) {
    if (dos_directory && *dos_directory) {
        strncpy(room, dos_directory, size - 1u);
        room[size - 1u] = '\0';
        return;
    }
    char here[3 + DOS_DIRECTORY_ROOM + 1];
    if (!read_directory(current_drive(), here)) here[0] = '\0';
    // "C:\" and the directory, without the root's backslash after it.
    size_t length = strlen(here);
    if (length > 3 && here[length - 1] == '\\') here[--length] = '\0';
    strncpy(room, here, size - 1u);
    room[size - 1u] = '\0';
}

void dos_get_date(DosDate *out) {
    DosRegs r;
    dos_regs_init(&r, 0x2A00);
    dos_int21(&r);
    out->year = r.cx;
    out->month = static_cast<uint8_t>(r.dx >> 8);
    out->day = static_cast<uint8_t>(r.dx & 0xFF);
}

void dos_get_time(DosTime *out) {
    DosRegs r;
    dos_regs_init(&r, 0x2C00);
    dos_int21(&r);
    out->hour = static_cast<uint8_t>(r.cx >> 8);
    out->minute = static_cast<uint8_t>(r.cx & 0xFF);
    out->second = static_cast<uint8_t>(r.dx >> 8);
    out->hundredths = static_cast<uint8_t>(r.dx & 0xFF);
}

uint16_t dos_change_directory(const char *path) {
    if (!start_place.saved) {
        start_place.drive = current_drive();
        start_place.directory[0] = '\0';
        start_place.saved = true;
        rt_atexit(restore_start_place);
    }
    uint8_t drive = start_place.drive;
    char letter = dos_path_drive(path);
    if (letter) {
        drive = static_cast<uint8_t>(letter - 'A');
        select_drive(drive);
        if (current_drive() != drive) {
            select_drive(start_place.drive);
            return DOSERR_INVALID_DRIVE;
        }
        if (!path[2]) return 0; // "C:" alone: that drive's current directory
    }
    if (!start_place.directory[0] && !read_directory(drive, start_place.directory))
        start_place.directory[0] = '\0';
    return set_directory(path);
}

bool dos_drives_mapped(void) {
    return false;
}

uint16_t dos_map_drive(char, const char *) {
    return DOSERR_INVALID_DRIVE;
}

extern "C" volatile uint8_t dos_critical_code; // fail_handler.S
extern "C" volatile uint8_t dos_critical_seen;

int16_t dos_take_critical_error(void) {
    if (!dos_critical_seen) return -1;
    dos_critical_seen = 0;
    return dos_critical_code;
}
