// DOS file services of the DOS build: each disk_ function is one INT 21h
// call, and DOS keeps the extended error of the last failure for AH=59h
// itself. The dos_ services go to them, or to the dry run (dry_run.cpp).
#include "platform/dos_file.h"

#include <cstdint>

#include "platform/dos/dos_host.h"
#include "platform/dos/dry_run.h"
#include "platform/dos_error_table.h"

namespace {

uint16_t near_offset(const void *p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// The call with DS:DX on a near address; true when it succeeded.
bool call_with_path(DosRegs *r, const char *path) {
    r->dx = near_offset(path);
    return dos_int21(r) == 0;
}

uint8_t *current_dta;

} // namespace

uint8_t dos_get_refusal(void) {
    return DOS_REFUSAL_NONE; // DOS has none of what the Linux services refuse
}

uint8_t *dos_current_dta(void) {
    return current_dta;
}

int16_t disk_create(const char *path, uint16_t attribute) {
    DosRegs r;
    dos_regs_init(&r, 0x3C00);
    r.cx = attribute;
    return call_with_path(&r, path) ? static_cast<int16_t>(r.ax) : -1;
}

int16_t disk_create_new(const char *path, uint16_t attribute) {
    DosRegs r;
    dos_regs_init(&r, 0x5B00);
    r.cx = attribute;
    return call_with_path(&r, path) ? static_cast<int16_t>(r.ax) : -1;
}

int16_t disk_open(const char *path, uint8_t mode) {
    DosRegs r;
    dos_regs_init(&r, static_cast<uint16_t>(0x3D00 | mode));
    return call_with_path(&r, path) ? static_cast<int16_t>(r.ax) : -1;
}

int16_t disk_close(int16_t handle) {
    DosRegs r;
    dos_regs_init(&r, 0x3E00);
    r.bx = static_cast<uint16_t>(handle);
    return dos_int21(&r) ? -1 : 0;
}

int32_t disk_read(int16_t handle, void *buffer, uint16_t count) {
    DosRegs r;
    dos_regs_init(&r, 0x3F00);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = count;
    r.dx = near_offset(buffer);
    return dos_int21(&r) ? -1 : static_cast<int32_t>(r.ax);
}

int32_t disk_write(int16_t handle, const void *buffer, uint16_t count) {
    DosRegs r;
    dos_regs_init(&r, 0x4000);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = count;
    r.dx = near_offset(buffer);
    return dos_int21(&r) ? -1 : static_cast<int32_t>(r.ax);
}

int32_t disk_seek(int16_t handle, int32_t offset, uint8_t origin) {
    DosRegs r;
    dos_regs_init(&r, static_cast<uint16_t>(0x4200 | origin));
    r.bx = static_cast<uint16_t>(handle);
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset);
    if (dos_int21(&r)) return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(r.dx) << 16 | r.ax);
}

int16_t disk_dup(int16_t handle) {
    DosRegs r;
    dos_regs_init(&r, 0x4500);
    r.bx = static_cast<uint16_t>(handle);
    return dos_int21(&r) ? -1 : static_cast<int16_t>(r.ax);
}

int16_t disk_commit(int16_t handle) {
    DosRegs r;
    dos_regs_init(&r, 0x6800);
    r.bx = static_cast<uint16_t>(handle);
    return dos_int21(&r) ? -1 : 0;
}

int16_t disk_get_file_time(int16_t handle, uint16_t *time, uint16_t *date) {
    DosRegs r;
    dos_regs_init(&r, 0x5700);
    r.bx = static_cast<uint16_t>(handle);
    if (dos_int21(&r)) return -1;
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
    return dos_int21(&r) ? -1 : 0;
}

void dos_set_dta(uint8_t *dta) {
    current_dta = dta;
    DosRegs r;
    dos_regs_init(&r, 0x1A00);
    r.dx = near_offset(dta);
    dos_int21(&r);
}

int16_t disk_find_first(const char *path, uint16_t attribute_mask) {
    DosRegs r;
    dos_regs_init(&r, 0x4E00);
    r.cx = attribute_mask;
    return call_with_path(&r, path) ? 0 : -1;
}

int16_t disk_delete(const char *path) {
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

void dos_get_extended_error(DosExtendedError *out) {
    if (dry_error_pending(out)) return;
    DosRegs r;
    dos_regs_init(&r, 0x5900); // BX = 0: DOS 3 and later
    dos_int21(&r);
    DosExtendedError answer = {r.ax, static_cast<uint8_t>(r.bx >> 8), static_cast<uint8_t>(r.bx),
                               static_cast<uint8_t>(r.cx >> 8)};
    // Under DOSBox the retry policy would otherwise retry every failure.
    *out = dos_error_as_dos(answer);
}

// The services as the program calls them: straight to DOS, or through the
// dry run's overlay while one is on.
int16_t dos_create(const char *path, uint16_t attribute) {
    return dry_run_on() ? dry_create(path, attribute) : disk_create(path, attribute);
}
int16_t dos_create_new(const char *path, uint16_t attribute) {
    return dry_run_on() ? dry_create_new(path, attribute) : disk_create_new(path, attribute);
}
int16_t dos_open(const char *path, uint8_t mode) {
    return dry_run_on() ? dry_open(path, mode) : disk_open(path, mode);
}
int16_t dos_close(int16_t handle) {
    return dry_run_on() ? dry_close(handle) : disk_close(handle);
}
int32_t dos_read(int16_t handle, void *buffer, uint16_t count) {
    return dry_run_on() ? dry_read(handle, buffer, count) : disk_read(handle, buffer, count);
}
int32_t dos_write(int16_t handle, const void *buffer, uint16_t count) {
    return dry_run_on() ? dry_write(handle, buffer, count) : disk_write(handle, buffer, count);
}
int32_t dos_seek(int16_t handle, int32_t offset, uint8_t origin) {
    return dry_run_on() ? dry_seek(handle, offset, origin) : disk_seek(handle, offset, origin);
}
int16_t dos_dup(int16_t handle) {
    return dry_run_on() ? dry_dup(handle) : disk_dup(handle);
}
int16_t dos_commit(int16_t handle) {
    return dry_run_on() ? dry_commit(handle) : disk_commit(handle);
}
int16_t dos_get_file_time(int16_t handle, uint16_t *time, uint16_t *date) {
    return dry_run_on() ? dry_get_file_time(handle, time, date)
                        : disk_get_file_time(handle, time, date);
}
int16_t dos_set_file_time(int16_t handle, uint16_t time, uint16_t date) {
    return dry_run_on() ? dry_set_file_time(handle, time, date)
                        : disk_set_file_time(handle, time, date);
}
int16_t dos_find_first(const char *path, uint16_t attribute_mask) {
    return dry_run_on() ? dry_find_first(path, attribute_mask)
                        : disk_find_first(path, attribute_mask);
}
int16_t dos_delete(const char *path) {
    return dry_run_on() ? dry_delete(path) : disk_delete(path);
}
int16_t dos_rename(const char *from, const char *to) {
    return dry_run_on() ? dry_rename(from, to) : disk_rename(from, to);
}
int16_t dos_get_attributes(const char *path, uint16_t *attributes) {
    return dry_run_on() ? dry_get_attributes(path, attributes)
                        : disk_get_attributes(path, attributes);
}
int16_t dos_set_attributes(const char *path, uint16_t attributes) {
    return dry_run_on() ? dry_set_attributes(path, attributes)
                        : disk_set_attributes(path, attributes);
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
