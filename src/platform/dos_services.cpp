// SPDX-License-Identifier: MIT
// The DOS file services as the program calls them: each enters the seam
// (failure injection in the Linux and Windows test variant; none on DOS)
// once, then goes to the disk, or to the dry run's overlay while one is on.
// The same in every build.
#include <cstdint>

#include "platform/disk.h"
#include "platform/dos_error_table.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/dry_overlay.h"

namespace {

// A device is never read or written as a file: on DOS a read of CON waits
// for a key, and NUL reads as an empty file. Asked here, once for every
// host and the dry run, of each name a call is given; a handle, a count or
// a buffer names nothing. Out of line: one call at each service.
__attribute__((noinline)) bool refused_as_device(const char *path) {
    if (!dos_path_names_device(path)) return false;
    disk_refuse_device();
    return true;
}
template <typename T>
bool refused_as_device(T) {
    return false;
}
template <typename... T>
bool any_refused_as_device(T... arguments) {
    return (refused_as_device(arguments) || ...);
}

// Every plain call: the seam once, a device's name refused, then the disk or
// the overlay. Inline: each service below is this one body.
template <typename Result, typename... Parameters, typename... Arguments>
__attribute__((always_inline)) inline Result
dispatch(DosService service, Result (*dry)(Parameters...), Result (*disk)(Parameters...),
         Arguments... arguments) {
    if (disk_enter(service)) return -1;
    if (any_refused_as_device(arguments...)) return -1;
    return dry_run_on() ? dry(arguments...) : disk(arguments...);
}

} // namespace

int16_t dos_create(const char *path, uint16_t attribute) {
    return dispatch(SVC_CREATE, dry_create, disk_create, path, attribute);
}

int16_t dos_create_new(const char *path, uint16_t attribute) {
    return dispatch(SVC_CREATE_NEW, dry_create_new, disk_create_new, path, attribute);
}

int16_t dos_open(const char *path, uint8_t mode) {
    return dispatch(SVC_OPEN, dry_open, disk_open, path, mode);
}

int32_t dos_read(int16_t handle, void *buffer, uint16_t count) {
    return dispatch(SVC_READ, dry_read, disk_read, handle, buffer, count);
}

int16_t dos_dup(int16_t handle) {
    return dispatch(SVC_DUP, dry_dup, disk_dup, handle);
}

int32_t dos_seek(int16_t handle, int32_t offset, uint8_t origin) {
    return dispatch(SVC_SEEK, dry_seek, disk_seek, handle, offset, origin);
}

int16_t dos_commit(int16_t handle) {
    return dispatch(SVC_COMMIT, dry_commit, disk_commit, handle);
}

int16_t dos_get_file_time(int16_t handle, uint16_t *time, uint16_t *date) {
    return dispatch(SVC_GET_TIME, dry_get_file_time, disk_get_file_time, handle, time, date);
}

int16_t dos_set_file_time(int16_t handle, uint16_t time, uint16_t date) {
    return dispatch(SVC_SET_TIME, dry_set_file_time, disk_set_file_time, handle, time, date);
}

int16_t dos_delete(const char *path) {
    return dispatch(SVC_DELETE, dry_delete, disk_delete, path);
}

int16_t dos_rename(const char *from, const char *to) {
    return dispatch(SVC_RENAME, dry_rename, disk_rename, from, to);
}

int16_t dos_get_attributes(const char *path, uint16_t *attributes) {
    return dispatch(SVC_GET_ATTR, dry_get_attributes, disk_get_attributes, path, attributes);
}

int16_t dos_set_attributes(const char *path, uint16_t attributes) {
    return dispatch(SVC_SET_ATTR, dry_set_attributes, disk_set_attributes, path, attributes);
}

int16_t dos_copy_permissions(const char *from, int16_t handle) {
    return dispatch(SVC_COPY_PERMISSIONS, dry_copy_permissions, disk_copy_permissions, from,
                    handle);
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

void dos_set_dta(uint8_t *dta) {
    disk_set_dta(dta);
}

int16_t dos_find_first(const char *path, uint16_t attribute_mask) {
    if (disk_enter(SVC_FIND_FIRST)) return -1;
    if (refused_as_device(path)) return -1;
    if (dry_run_on()) return dry_find_first(path, attribute_mask);
    char name[DISK_NAME_MAX + 1];
    return disk_find_first(path, attribute_mask, nullptr, name);
}

int16_t dos_find_next(void) {
    if (disk_enter(SVC_FIND_NEXT)) return -1;
    if (dry_run_on()) return dry_find_next();
    char name[DISK_NAME_MAX + 1];
    return disk_find_next(nullptr, name);
}

bool dos_one_device(const char *from, const char *to) {
    // The disk's answer, in a dry run too: the overlay makes files as it does.
    return disk_one_device(from, to);
}

int16_t dos_file_unchanged(int16_t handle, const char *path, const DosFileMark *mark) {
    return dry_run_on() ? dry_file_unchanged(handle, path, mark)
                        : disk_file_unchanged(handle, path, mark);
}

int16_t dos_file_mark(int16_t handle, DosFileMark *mark) {
    int32_t here = dos_seek(handle, 0, DOS_SEEK_CUR);
    int32_t end = here < 0 ? -1 : dos_seek(handle, 0, DOS_SEEK_END);
    if (end < 0 || dos_seek(handle, here, DOS_SEEK_SET) != here) return -1;
    mark->size = static_cast<uint32_t>(end);
    if (dos_get_file_time(handle, &mark->time, &mark->date) < 0) return -1;
    disk_mark_state(handle);
    return 0;
}
