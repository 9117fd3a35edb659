// SPDX-License-Identifier: MIT
// The DOS file services as the program calls them: each enters the seam
// (failure injection on Linux) once, then goes to the disk, or to the dry
// run's overlay while one is on. The same in every build.
#include <cstdint>

#include "platform/disk.h"
#include "platform/dos_error_table.h"
#include "platform/dos_file.h"
#include "platform/dry_overlay.h"

int16_t dos_create(const char *path, uint16_t attribute) {
    if (disk_enter(SVC_CREATE)) return -1;
    return dry_run_on() ? dry_create(path, attribute) : disk_create(path, attribute);
}

int16_t dos_create_new(const char *path, uint16_t attribute) {
    if (disk_enter(SVC_CREATE_NEW)) return -1;
    return dry_run_on() ? dry_create_new(path, attribute) : disk_create_new(path, attribute);
}

int16_t dos_open(const char *path, uint8_t mode) {
    if (disk_enter(SVC_OPEN)) return -1;
    return dry_run_on() ? dry_open(path, mode) : disk_open(path, mode);
}

int16_t dos_close(int16_t handle) {
    // An injected failure still gives the handle back, as DOS frees a
    // handle whose close could not write the directory entry.
    uint16_t injected = disk_enter(SVC_CLOSE);
    int16_t result = dry_run_on() ? dry_close(handle) : disk_close(handle);
    if (!injected) return result;
    DosExtendedError answer = dos_error_answer(injected);
    disk_set_error(&answer);
    return -1;
}

int32_t dos_read(int16_t handle, void *buffer, uint16_t count) {
    if (disk_enter(SVC_READ)) return -1;
    return dry_run_on() ? dry_read(handle, buffer, count) : disk_read(handle, buffer, count);
}

int32_t dos_write(int16_t handle, const void *buffer, uint16_t count) {
    uint16_t injected = disk_enter(SVC_WRITE);
    if (injected && injected != INJECT_SHORT_WRITE) return -1;
    // An injected short write really writes half, as a disk that fills up.
    if (injected == INJECT_SHORT_WRITE && count > 0) {
        count = static_cast<uint16_t>(count / 2);
        if (count == 0) return 0; // a count of 0 would set the length instead
    }
    return dry_run_on() ? dry_write(handle, buffer, count) : disk_write(handle, buffer, count);
}

int32_t dos_seek(int16_t handle, int32_t offset, uint8_t origin) {
    if (disk_enter(SVC_SEEK)) return -1;
    return dry_run_on() ? dry_seek(handle, offset, origin) : disk_seek(handle, offset, origin);
}

int16_t dos_dup(int16_t handle) {
    if (disk_enter(SVC_DUP)) return -1;
    return dry_run_on() ? dry_dup(handle) : disk_dup(handle);
}

int16_t dos_commit(int16_t handle) {
    if (disk_enter(SVC_COMMIT)) return -1;
    return dry_run_on() ? dry_commit(handle) : disk_commit(handle);
}

int16_t dos_get_file_time(int16_t handle, uint16_t *time, uint16_t *date) {
    if (disk_enter(SVC_GET_TIME)) return -1;
    return dry_run_on() ? dry_get_file_time(handle, time, date)
                        : disk_get_file_time(handle, time, date);
}

int16_t dos_set_file_time(int16_t handle, uint16_t time, uint16_t date) {
    if (disk_enter(SVC_SET_TIME)) return -1;
    return dry_run_on() ? dry_set_file_time(handle, time, date)
                        : disk_set_file_time(handle, time, date);
}

void dos_set_dta(uint8_t *dta) {
    disk_set_dta(dta);
}

int16_t dos_find_first(const char *path, uint16_t attribute_mask) {
    if (disk_enter(SVC_FIND_FIRST)) return -1;
    if (dry_run_on()) return dry_find_first(path, attribute_mask);
    char name[DISK_NAME_MAX + 1];
    return disk_find_first(path, attribute_mask, nullptr, name);
}

int16_t dos_delete(const char *path) {
    if (disk_enter(SVC_DELETE)) return -1;
    return dry_run_on() ? dry_delete(path) : disk_delete(path);
}

int16_t dos_rename(const char *from, const char *to) {
    if (disk_enter(SVC_RENAME)) return -1;
    return dry_run_on() ? dry_rename(from, to) : disk_rename(from, to);
}

int16_t dos_get_attributes(const char *path, uint16_t *attributes) {
    if (disk_enter(SVC_GET_ATTR)) return -1;
    return dry_run_on() ? dry_get_attributes(path, attributes)
                        : disk_get_attributes(path, attributes);
}

int16_t dos_copy_permissions(const char *from, int16_t handle) {
    if (disk_enter(SVC_COPY_PERMISSIONS)) return -1;
    return dry_run_on() ? dry_copy_permissions(from, handle) : disk_copy_permissions(from, handle);
}

int16_t dos_set_attributes(const char *path, uint16_t attributes) {
    if (disk_enter(SVC_SET_ATTR)) return -1;
    return dry_run_on() ? dry_set_attributes(path, attributes)
                        : disk_set_attributes(path, attributes);
}
