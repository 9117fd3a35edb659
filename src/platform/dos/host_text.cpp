// SPDX-License-Identifier: MIT
// Host files of the DOS build: DOS paths, opened with INT 21h directly, so
// that neither the program's handles nor the dry run stand between.
#include "platform/host_text.h"

#include <cstdint>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos/dos_host.h"
#include "platform/dos_file.h"

namespace {

constexpr uint8_t READ_DENY_NONE = 0x40;
// The log is written denying other writers, as every host opens it.
constexpr uint8_t WRITE_DENY_WRITE = 0x21;

uint16_t near_offset(const void *p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// The extended error of the call that just failed.
uint16_t last_error(void) {
    DosRegs r;
    dos_regs_init(&r, 0x5900);
    dos_int21(&r);
    return r.ax;
}

int16_t open_path(const char *name, uint8_t mode, uint16_t *error) {
    DosRegs r;
    dos_regs_init(&r, static_cast<uint16_t>(0x3D00 | mode));
    r.dx = near_offset(name);
    if (dos_int21(&r)) {
        *error = last_error();
        return -1;
    }
    return static_cast<int16_t>(r.ax);
}

void close_handle(int16_t handle) {
    DosRegs r;
    dos_regs_init(&r, 0x3E00);
    r.bx = static_cast<uint16_t>(handle);
    dos_int21(&r);
}

// Opens name for appending: the existing file, or a new one. A handle at
// the end of the file, or -1 with the error.
int16_t open_for_append(const char *name, uint16_t *error) {
    int16_t handle = open_path(name, WRITE_DENY_WRITE, error);
    if (handle < 0 && *error == DOSERR_FILE_NOT_FOUND) {
        DosRegs r;
        dos_regs_init(&r, 0x5B00); // create new: never cuts a file another run made meanwhile
        r.dx = near_offset(name);
        if (dos_int21(&r) == 0) {
            *error = 0; // the open's "not found" is answered
            return static_cast<int16_t>(r.ax);
        }
        *error = last_error();
        if (*error != DOSERR_FILE_EXISTS) return -1;
        handle = open_path(name, WRITE_DENY_WRITE, error);
    }
    if (handle < 0) return -1;
    DosRegs r;
    dos_regs_init(&r, 0x4202);
    r.bx = static_cast<uint16_t>(handle);
    if (dos_handle_is_device(handle) || dos_int21(&r)) {
        close_handle(handle);
        *error = DOSERR_ACCESS_DENIED;
        return -1;
    }
    *error = 0; // an open that failed on the way was answered
    return handle;
}

// Writes text and a line end to handle, in two writes and no buffer of the
// heap, which a pack may have lent its input entirely: 0, or the error (a
// write that falls short found the disk full).
uint16_t write_line(int16_t handle, const char *text) {
    static const char LINE_END[] = "\r\n";
    const char *pieces[] = {text, LINE_END};
    for (const char *piece : pieces) {
        uint16_t length = static_cast<uint16_t>(strlen(piece));
        DosRegs r;
        dos_regs_init(&r, 0x4000);
        r.bx = static_cast<uint16_t>(handle);
        r.cx = length;
        r.dx = near_offset(piece);
        if (dos_int21(&r)) return last_error();
        if (r.ax != length) return DOSERR_DISK_FULL;
    }
    return 0;
}

} // namespace

int16_t host_text_same(const char *name, const char *dos_path, uint16_t *error) {
    // DOS's full name of each (AH=60h) spells every name of an entry alike.
    char name_key[DISK_KEY_MAX], path_key[DISK_KEY_MAX];
    *error = disk_key(name, name_key);
    if (!*error) *error = disk_key(dos_path, path_key);
    if (*error)
        return *error == DOSERR_FILE_NOT_FOUND || *error == DOSERR_PATH_NOT_FOUND ||
                       *error == DOSERR_INVALID_DRIVE
                   ? 0
                   : -1;
    return strcmp(name_key, path_key) == 0 ? 1 : 0;
}

int16_t host_text_same_dos(const char *dos_a, const char *dos_b, uint16_t *error) {
    return host_text_same(dos_a, dos_b, error); // every name is a DOS path here
}

int16_t host_text_open(const char *name, uint16_t *error) {
    int16_t handle = open_path(name, READ_DENY_NONE, error);
    if (handle >= 0 && dos_handle_is_device(handle)) {
        close_handle(handle);
        *error = DOSERR_ACCESS_DENIED;
        return -1;
    }
    return handle;
}

int32_t host_text_read(int16_t handle, void *to, uint16_t count, uint16_t *error) {
    DosRegs r;
    dos_regs_init(&r, 0x3F00);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = count;
    r.dx = near_offset(to);
    if (dos_int21(&r)) {
        *error = last_error();
        return -1;
    }
    return static_cast<int32_t>(r.ax);
}

void host_text_close(int16_t handle) {
    close_handle(handle);
}

uint16_t host_text_append_line(const char *name, const char *text) {
    uint16_t error = 0;
    int16_t handle = open_for_append(name, &error);
    if (handle < 0) return error;
    error = write_line(handle, text);
    close_handle(handle);
    return error;
}

uint16_t host_text_create_line(const char *name, const char *text) {
    DosRegs r;
    dos_regs_init(&r, 0x5B00); // create new: a name that is there is refused (80)
    r.dx = near_offset(name);
    if (dos_int21(&r)) return last_error();
    int16_t handle = static_cast<int16_t>(r.ax);
    uint16_t error = dos_handle_is_device(handle) ? uint16_t(DOSERR_ACCESS_DENIED) : 0;
    if (!error) error = write_line(handle, text);
    close_handle(handle);
    return error;
}
