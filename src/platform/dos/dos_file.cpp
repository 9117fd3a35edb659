// SPDX-License-Identifier: MIT
// The disk services of the DOS build (disk.h): each is one INT 21h call,
// and DOS keeps the extended error of the last failure for AH=59h itself.
// Only an answer the layer makes up (the dry run's, and DOS's rules where
// DOSBox does not keep them) is kept here, until DOS fails a call again.
#include <cstdint>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos/dos_host.h"
#include "platform/dos_error_table.h"
#include "platform/dos_file.h"
#include "platform/dos_rules.h"

namespace {

uint16_t near_offset(const void *p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

bool made_up_pending;
DosExtendedError made_up;
uint8_t made_up_refusal; // why, for dos_get_refusal
uint8_t pending_refusal; // for the next made-up answer

// INT 21h; true when it succeeded. A failure's answer is DOS's own again.
bool call(DosRegs *r) {
    if (dos_int21(r) == 0) return true;
    made_up_pending = false;
    return false;
}

// The call with DS:DX on a near address; true when it succeeded.
bool call_with_path(DosRegs *r, const char *path) {
    r->dx = near_offset(path);
    return call(r);
}

uint8_t *current_dta;

// INT 21h with DS:DX on path, giving a handle: the handle, or -1. Unless
// device is allowed, a device's handle is closed again and refused: a
// device installed under a file's name (FIDO.CFG, TMP.CFG, ...) opens as
// that device, which is never read or written as a file (a console's read
// waits for a key).
int16_t handle_call(DosRegs *r, const char *path, bool device = false) {
    if (!call_with_path(r, path)) return -1;
    int16_t handle = static_cast<int16_t>(r->ax);
    if (device || !dos_handle_is_device(handle)) return handle;
    disk_close(handle);
    return disk_refuse_device();
}

// DOS refuses to cut or delete a read-only file; DOSBox cuts and deletes
// one. The rule is asked first, so both answer as DOS: 0, or -1 with DOS's
// answer recorded.
int16_t refused_by(uint16_t (*rule)(uint16_t attributes), const char *path) {
    uint16_t attributes = 0;
    uint16_t error = disk_has(path, &attributes) ? rule(attributes) : 0;
    if (!error) return 0;
    DosExtendedError answer = dos_error_answer(error);
    disk_set_error(&answer);
    return -1;
}

} // namespace

uint8_t dos_get_refusal(void) {
    // DOS has none of what the Linux services refuse; a device is refused
    // by this layer, never by DOS.
    return made_up_pending ? made_up_refusal : static_cast<uint8_t>(DOS_REFUSAL_NONE);
}

void dos_keep_spelling(const char *) {} // DOS names have one case

void disk_set_error(const DosExtendedError *answer) {
    made_up = *answer;
    made_up_refusal = pending_refusal;
    pending_refusal = DOS_REFUSAL_NONE;
    made_up_pending = true;
}

void disk_note_refusal(uint8_t reason) {
    pending_refusal = reason;
}

int16_t disk_create(const char *path, uint16_t attribute) {
    if (refused_by(dos_rule_create_over, path)) return -1;
    DosRegs r;
    dos_regs_init(&r, 0x3C00);
    r.cx = attribute;
    return handle_call(&r, path);
}

int16_t disk_create_new(const char *path, uint16_t attribute) {
    DosRegs r;
    dos_regs_init(&r, 0x5B00);
    r.cx = attribute;
    return handle_call(&r, path);
}

int16_t disk_open(const char *path, uint8_t mode) {
    DosRegs r;
    dos_regs_init(&r, static_cast<uint16_t>(0x3D00 | mode));
    return handle_call(&r, path);
}

int16_t disk_placeholder(void) {
    DosRegs r;
    dos_regs_init(&r, 0x3D02);
    return handle_call(&r, "NUL", true);
}

bool dos_handle_is_device(int16_t handle) {
    DosRegs r;
    dos_regs_init(&r, 0x4400);
    r.bx = static_cast<uint16_t>(handle);
    return dos_int21(&r) == 0 && (r.dx & 0x80) != 0; // bit 7: a device
}

int16_t disk_close(int16_t handle) {
    DosRegs r;
    dos_regs_init(&r, 0x3E00);
    r.bx = static_cast<uint16_t>(handle);
    return !call(&r) ? -1 : 0;
}

int32_t disk_read(int16_t handle, void *buffer, uint16_t count) {
    DosRegs r;
    dos_regs_init(&r, 0x3F00);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = count;
    r.dx = near_offset(buffer);
    return !call(&r) ? -1 : static_cast<int32_t>(r.ax);
}

int32_t disk_write(int16_t handle, const void *buffer, uint16_t count) {
    DosRegs r;
    dos_regs_init(&r, 0x4000);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = count;
    r.dx = near_offset(buffer);
    return !call(&r) ? -1 : static_cast<int32_t>(r.ax);
}

int32_t disk_seek(int16_t handle, int32_t offset, uint8_t origin) {
    DosRegs r;
    dos_regs_init(&r, static_cast<uint16_t>(0x4200 | origin));
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset);
    if (!call(&r)) return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(r.dx) << 16 | r.ax);
}

int16_t disk_dup(int16_t handle) {
    DosRegs r;
    dos_regs_init(&r, 0x4500);
    r.bx = static_cast<uint16_t>(handle);
    return !call(&r) ? -1 : static_cast<int16_t>(r.ax);
}

int16_t disk_commit(int16_t handle) {
    DosRegs r;
    dos_regs_init(&r, 0x6800);
    r.bx = static_cast<uint16_t>(handle);
    return !call(&r) ? -1 : 0;
}

int16_t disk_get_file_time(int16_t handle, uint16_t *time, uint16_t *date) {
    DosRegs r;
    dos_regs_init(&r, 0x5700);
    r.bx = static_cast<uint16_t>(handle);
    if (!call(&r)) return -1;
    *time = r.cx;
    *date = r.dx;
    return 0;
}

int16_t disk_set_file_time(int16_t handle, uint16_t time, uint16_t date) {
    DosRegs r;
    dos_regs_init(&r, 0x5701);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = time;
    r.dx = date;
    return !call(&r) ? -1 : 0;
}

uint8_t *disk_dta(void) {
    return current_dta;
}

void disk_set_dta(uint8_t *dta) {
    current_dta = dta;
    DosRegs r;
    dos_regs_init(&r, 0x1A00);
    r.dx = near_offset(dta);
    dos_int21(&r);
}

namespace {

// The directory part of the last find first's path, for the keys of the
// entries that find next gives.
char search_directory[DOS_PATH_MAX + 1];

// The entry DOS left at the DTA, or the next one that hidden does not hide
// (find next, AH=4Fh, passes over them).
int16_t take_found(bool (*hidden)(const char *key), char *name) {
    DosRegs r;
    char candidate[DOS_PATH_MAX + DISK_NAME_MAX + 2];
    size_t directory = strlen(search_directory);
    if (!current_dta) { // DOS's own DTA in the PSP is out of reach
        name[0] = 0;
        return 0;
    }
    for (;;) {
        const char *found = reinterpret_cast<const char *>(current_dta + 30);
        strncpy(name, found, DISK_NAME_MAX);
        name[DISK_NAME_MAX] = 0;
        if (!hidden) return 0;
        memcpy(candidate, search_directory, directory);
        strcpy(candidate + directory, name);
        char key[DISK_KEY_MAX];
        if (disk_key(candidate, key) != 0 || !hidden(key)) return 0;
        dos_regs_init(&r, 0x4F00);
        if (!call(&r)) return -1;
    }
}

} // namespace

int16_t disk_find_first(const char *path, uint16_t attribute_mask, bool (*hidden)(const char *key),
                        char *name) {
    DosRegs r;
    dos_regs_init(&r, 0x4E00);
    r.cx = attribute_mask;
    if (!call_with_path(&r, path)) return -1;
    size_t directory = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') directory = i + 1;
    if (directory > DOS_PATH_MAX) directory = 0; // call_with_path refused such a path
    memcpy(search_directory, path, directory);
    search_directory[directory] = 0;
    return take_found(hidden, name);
}

int16_t disk_find_next(bool (*hidden)(const char *key), char *name) {
    DosRegs r;
    dos_regs_init(&r, 0x4F00);
    if (!call(&r)) return -1;
    return take_found(hidden, name);
}

int16_t disk_delete(const char *path) {
    if (refused_by(dos_rule_delete, path)) return -1;
    DosRegs r;
    dos_regs_init(&r, 0x4100);
    return call_with_path(&r, path) ? 0 : -1;
}

int16_t disk_rename(const char *from, const char *to) {
    DosRegs r;
    dos_regs_init(&r, 0x5600);
    r.di = near_offset(to); // ES:DI, ES being the data segment
    return call_with_path(&r, from) ? 0 : -1;
}

int16_t disk_get_attributes(const char *path, uint16_t *attributes) {
    DosRegs r;
    dos_regs_init(&r, 0x4300);
    if (!call_with_path(&r, path)) return -1;
    *attributes = r.cx;
    return 0;
}

int16_t disk_set_attributes(const char *path, uint16_t attributes) {
    DosRegs r;
    dos_regs_init(&r, 0x4301);
    r.cx = attributes;
    return call_with_path(&r, path) ? 0 : -1;
}

int16_t disk_file_unchanged(int16_t, const char *path, const DosFileMark *mark) {
    // DOS has the name only: its entry's size, date and time, found into an
    // area of its own so that the program's find record stays as it was.
    uint8_t record[DOS_FIND_RECORD_SIZE];
    uint8_t *kept = current_dta;
    disk_set_dta(record);
    DosRegs r;
    dos_regs_init(&r, 0x4E00);
    r.cx = 0x07; // read-only, hidden and system files as well
    bool found = call_with_path(&r, path);
    uint16_t code = found ? 0 : r.ax;
    if (kept)
        disk_set_dta(kept);
    else
        current_dta = nullptr;
    if (!found)
        return code == DOSERR_FILE_NOT_FOUND || code == DOSERR_PATH_NOT_FOUND ||
                       code == DOSERR_NO_MORE_FILES
                   ? DOS_FILE_GONE
                   : -1;
    uint32_t size = static_cast<uint32_t>(record[26] | (record[27] << 8)) |
                    static_cast<uint32_t>(record[28] | (record[29] << 8)) << 16;
    uint16_t time = static_cast<uint16_t>(record[22] | (record[23] << 8));
    uint16_t date = static_cast<uint16_t>(record[24] | (record[25] << 8));
    bool same = size == mark->size && time == mark->time && date == mark->date;
    return same ? DOS_FILE_SAME : DOS_FILE_CHANGED;
}

void disk_mark_state(int16_t) {} // DOS keeps nothing beyond the mark

int16_t dos_hold_directory(const char *) {
    return 0; // DOS has names only
}

int16_t disk_copy_permissions(const char *, int16_t) {
    return 0; // DOS keeps no owner or permissions beyond the attributes
}

void dos_get_extended_error(DosExtendedError *out) {
    if (made_up_pending) {
        *out = made_up;
        return;
    }
    DosRegs r;
    dos_regs_init(&r, 0x5900); // BX = 0: DOS 3 and later
    dos_int21(&r);
    DosExtendedError answer = {r.ax, static_cast<uint8_t>(r.bx >> 8), static_cast<uint8_t>(r.bx),
                               static_cast<uint8_t>(r.cx >> 8)};
    // Under DOSBox the retry policy would otherwise retry every failure.
    *out = dos_error_as_dos(answer);
}

bool dos_sharing_unguarded(void) {
    return false;
}

bool dos_drive_valid(uint8_t drive) {
    DosRegs r;
    dos_regs_init(&r, 0x4409);
    r.bx = drive;
    if (dos_int21(&r) == 0) return true;
    return r.ax != DOSERR_INVALID_DRIVE;
}
