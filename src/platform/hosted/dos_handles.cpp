// SPDX-License-Identifier: MIT
// DOS handles on the hosted builds and the services that work through them:
// create, create new, open, close, read, write, seek, duplicate, commit and
// the file's date and time, as the disk services of disk.h. A process has
// DOS_MAX_HANDLES handles; 0 to 4 start out as the standard devices (0, 1
// and 2 on the host's standard streams, 3 and 4 on nothing, like NUL). Each
// handle points at an open-file record, which a duplicate shares, as DOS's
// system file table does. How a file is opened, and each call's work on
// it, is the host's (dos_handles.h).
#include <climits>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/dos_rules.h"
#include "platform/hosted/dos_handles.h"
#include "platform/hosted/hosted.h"

namespace {

enum FileKind : uint8_t { KIND_FREE, KIND_DISK, KIND_STREAM, KIND_NUL };

struct OpenFile {
    FileKind kind;
    HostFile host;
    uint8_t refs; // handles that point at it
    uint8_t mode; // the DOS open mode
    // A DOS_REFUSAL_ reason that every change through the handle meets: a
    // file with other names is opened for writing, but never written.
    uint8_t write_refusal;
    // A date set through the handle, written at the close unless a later
    // write makes the close stamp the current time instead.
    bool time_pending;
    uint16_t time;
    uint16_t date;
    // Where the file stands: every read, write and seek goes through this
    // table, so the position is known without asking the host.
    int64_t position;
};

OpenFile files[DOS_MAX_HANDLES];
int8_t handles[DOS_MAX_HANDLES];
bool ready = false;

OpenFile no_open(FileKind kind) {
    OpenFile file = {};
    file.kind = kind;
    file.host = host_no_file();
    return file;
}

void give_standard_handles(void) {
    for (int h = 0; h < DOS_MAX_HANDLES; ++h) {
        files[h] = no_open(KIND_FREE);
        handles[h] = -1;
    }
    for (int h = 0; h < 5; ++h) {
        files[h] = no_open(h < 3 ? KIND_STREAM : KIND_NUL);
        if (h < 3) files[h].host = host_standard_file(h);
        files[h].refs = 1;
        files[h].mode = 0x02;
        handles[h] = static_cast<int8_t>(h);
    }
    ready = true;
}

// The open file of a handle, or null (after recording error 6).
OpenFile *file_of(int16_t handle) {
    if (!ready) give_standard_handles();
    if (handle < 0 || handle >= DOS_MAX_HANDLES || handles[handle] < 0) {
        hosted_fail(DOSERR_INVALID_HANDLE);
        return nullptr;
    }
    return &files[handles[handle]];
}

int free_file(void) {
    for (int i = 0; i < DOS_MAX_HANDLES; ++i)
        if (files[i].kind == KIND_FREE) return i;
    return -1;
}

// Stamps a pending date and closes the host's file. 0, or a DOS error code.
uint16_t release_file(OpenFile *file) {
    uint16_t error = 0;
    if (file->kind == KIND_DISK) {
        if (file->time_pending) error = host_stamp_time(&file->host, file->time, file->date);
        uint16_t closed = host_handle_close(&file->host);
        if (!error) error = closed;
    }
    *file = no_open(KIND_FREE);
    return error;
}

} // namespace

int16_t hosted_free_handle(void) {
    if (!ready) give_standard_handles();
    for (int16_t h = 0; h < DOS_MAX_HANDLES; ++h)
        if (handles[h] < 0) return h;
    return -1;
}

int16_t hosted_install(int16_t handle, HostFile host, uint8_t mode, uint8_t write_refusal) {
    int slot = free_file(); // there is always one: no more opens than handles
    files[slot] = no_open(KIND_DISK);
    files[slot].host = host;
    files[slot].refs = 1;
    files[slot].mode = mode;
    files[slot].write_refusal = write_refusal;
    handles[handle] = static_cast<int8_t>(slot);
    return handle;
}

const HostFile *hosted_file_of(int16_t handle, bool *disk) {
    OpenFile *file = file_of(handle);
    if (!file) return nullptr;
    *disk = file->kind == KIND_DISK;
    return &file->host;
}

int16_t hosted_refuse(uint8_t reason) {
    hosted_note_refusal(reason);
    return static_cast<int16_t>(hosted_fail(DOSERR_ACCESS_DENIED));
}

bool hosted_own_open_conflicts(const HostFileId *id, uint8_t mode, bool read_only) {
    for (int slot = 0; slot < DOS_MAX_HANDLES; ++slot) {
        const OpenFile *file = &files[slot];
        if (file->kind == KIND_DISK && host_same_file(&file->host, id) &&
            dos_share_conflict(mode, file->mode, read_only))
            return true;
    }
    return false;
}

void hosted_close_compatibility_opens(const HostFileId *id) {
    if (!ready) return;
    for (int slot = 0; slot < DOS_MAX_HANDLES; ++slot) {
        OpenFile *file = &files[slot];
        if (file->kind != KIND_DISK || !dos_mode_compatible(file->mode) ||
            !host_same_file(&file->host, id))
            continue;
        for (int h = 0; h < DOS_MAX_HANDLES; ++h)
            if (handles[h] == slot) handles[h] = -1;
        release_file(file);
    }
}

namespace {

// What dos_file_unchanged proved of an entry, for the delete that follows:
// its host path (empty for none) and its state.
HostChar expected_path[HOST_PATH_MAX];
HostFileState expected_state;

// Keeps state as what the entry at path was proven to be.
void expect_entry(const char *path, const HostFileState *state) {
    expected_path[0] = 0;
    HostPath host;
    if (hosted_resolve(path, RESOLVE_EXISTING, &host) != 0) return;
    memcpy(expected_path, host.path, sizeof expected_path);
    expected_state = *state;
}

// What every create and open starts with, on either host: a free handle,
// the path resolved, and an existing entry refused to a create new; then
// the host's own open.
int16_t open_file(const char *path, uint8_t mode, bool create, uint16_t attribute, bool exclusive,
                  bool unchanged) {
    int16_t handle = hosted_free_handle();
    if (handle < 0) return static_cast<int16_t>(hosted_fail(DOSERR_TOO_MANY_OPEN_FILES));
    HostPath host;
    uint16_t error =
        hosted_resolve(path, create ? RESOLVE_CREATE : RESOLVE_EXISTING, &host, DOS_PARSE_OPEN);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    if (exclusive && host.exists) return static_cast<int16_t>(hosted_fail(DOSERR_FILE_EXISTS));
    return host_handle_open(handle, &host, mode, create, attribute, exclusive, unchanged);
}

} // namespace

bool hosted_take_expected(const HostChar *host_path, HostFileState *state) {
    size_t i = 0;
    while (expected_path[i] && expected_path[i] == host_path[i])
        ++i;
    if (!expected_path[0] || expected_path[i] != host_path[i]) return false;
    expected_path[0] = 0;
    *state = expected_state;
    return true;
}

int16_t disk_create(const char *path, uint16_t attribute) {
    uint16_t refused = dos_rule_create_attribute(attribute);
    if (refused) return static_cast<int16_t>(hosted_fail(refused));
    return open_file(path, DOS_CREATE_MODE, true, attribute, false, false);
}

int16_t disk_create_new(const char *path, uint16_t attribute) {
    uint16_t refused = dos_rule_create_attribute(attribute);
    if (refused) return static_cast<int16_t>(hosted_fail(refused));
    return open_file(path, DOS_CREATE_MODE, true, attribute, true, false);
}

int16_t disk_open(const char *path, uint8_t mode) {
    uint16_t refused = dos_rule_open_mode(mode);
    if (refused) return static_cast<int16_t>(hosted_fail(refused));
    return open_file(path, mode, false, 0, false, false);
}

int16_t disk_open_unchanged(const char *path, uint8_t mode) {
    return open_file(path, mode, false, 0, false, true);
}

int16_t disk_create_unchanged(const char *path) {
    return open_file(path, DOS_CREATE_MODE, true, 0, false, true);
}

uint16_t disk_may_write(int16_t handle) {
    OpenFile *file = file_of(handle);
    if (!file) return DOSERR_INVALID_HANDLE;
    if (!file->write_refusal) return 0;
    hosted_note_refusal(file->write_refusal);
    return DOSERR_ACCESS_DENIED;
}

int16_t disk_placeholder(void) {
    int16_t handle = hosted_free_handle();
    if (handle < 0) return static_cast<int16_t>(hosted_fail(DOSERR_TOO_MANY_OPEN_FILES));
    int slot = free_file();
    files[slot] = no_open(KIND_NUL);
    files[slot].refs = 1;
    files[slot].mode = 0x02;
    handles[handle] = static_cast<int8_t>(slot);
    return handle;
}

int16_t disk_close(int16_t handle) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    handles[handle] = -1;
    uint16_t error = 0;
    if (--file->refs == 0) error = release_file(file);
    return error ? static_cast<int16_t>(hosted_fail(error)) : 0;
}

int32_t disk_read(int16_t handle, void *buffer, uint16_t count) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (!dos_mode_reads(file->mode)) return hosted_fail(DOSERR_ACCESS_DENIED);
    if (file->kind == KIND_NUL) return 0;
    // A file that another program made grow past 2 GiB while it was open
    // ends there: a signed 32-bit position addresses no further.
    if (file->kind == KIND_DISK) {
        int64_t position = file->position;
        if (static_cast<uint64_t>(position) + count > INT32_MAX)
            count = position >= INT32_MAX ? 0 : static_cast<uint16_t>(INT32_MAX - position);
    }
    uint8_t *to = static_cast<uint8_t *>(buffer);
    int32_t done = 0;
    while (done < count) {
        uint16_t error = 0;
        int32_t n = host_read(&file->host, to + done, count - static_cast<uint32_t>(done), &error);
        if (n < 0) {
            file->position += done;
            return hosted_fail(error);
        }
        if (n == 0) break;
        done += n;
        if (file->kind == KIND_STREAM) break; // a device gives what it has
    }
    file->position += done;
    return done;
}

int32_t disk_write(int16_t handle, const void *buffer, uint16_t count) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (!dos_mode_writes(file->mode)) return hosted_fail(DOSERR_ACCESS_DENIED);
    if (file->write_refusal) return hosted_refuse(file->write_refusal);
    if (file->kind == KIND_NUL) return count;
    if (file->kind == KIND_DISK) file->time_pending = false; // the close stamps the time now
    if (count == 0) {
        if (file->kind != KIND_DISK) return 0;
        uint16_t error = host_truncate(&file->host, file->position);
        return error ? hosted_fail(error) : 0;
    }
    // No file grows past what a signed 32-bit position addresses: the rest
    // does not fit, as on a full disk.
    uint32_t wanted = count;
    int64_t position = file->kind == KIND_DISK ? file->position : 0;
    if (static_cast<uint64_t>(position) + wanted > INT32_MAX)
        wanted = position >= INT32_MAX ? 0 : static_cast<uint32_t>(INT32_MAX - position);
    const uint8_t *from = static_cast<const uint8_t *>(buffer);
    uint32_t done = 0;
    while (done < wanted) {
        uint16_t error = 0;
        int32_t n = host_write(&file->host, from + done, wanted - done, &error);
        if (n < 0) {
            file->position += done;
            return hosted_fail(error);
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    file->position += done;
    return static_cast<int32_t>(done);
}

int32_t disk_seek(int16_t handle, int32_t offset, uint8_t origin) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (origin > DOS_SEEK_END) return hosted_fail(1); // invalid function
    if (file->kind != KIND_DISK) return 0;
    int64_t base = 0;
    if (origin == DOS_SEEK_CUR) {
        base = file->position;
    } else if (origin == DOS_SEEK_END) {
        uint16_t error = host_size(&file->host, &base);
        if (error) return hosted_fail(error);
    }
    // A position before the start, or beyond what the signed 32-bit answer
    // can tell from failure, is refused rather than wrapped.
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return hosted_fail(1);
    uint16_t error = host_seek(&file->host, target);
    if (error) return hosted_fail(error);
    file->position = target;
    return static_cast<int32_t>(target);
}

int16_t disk_dup(int16_t handle) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    int16_t copy = hosted_free_handle();
    if (copy < 0) return static_cast<int16_t>(hosted_fail(DOSERR_TOO_MANY_OPEN_FILES));
    handles[copy] = handles[handle];
    ++file->refs;
    return copy;
}

int16_t disk_file_unchanged(int16_t handle, const char *path, const DosFileMark *) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (file->kind != KIND_DISK) return DOS_FILE_CHANGED; // a device is no file that was read
    // The file held first: written since it was opened, whatever its name.
    HostFileState now;
    uint16_t error = host_handle_state(&file->host, &now);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    if (!host_same_state(&now, &file->host.opened)) return DOS_FILE_CHANGED;
    // Then its name: the entry there must be this very file.
    HostFileState named;
    error = host_entry_state(path, &named);
    if (error == DOSERR_FILE_NOT_FOUND || error == DOSERR_PATH_NOT_FOUND) return DOS_FILE_GONE;
    if (error) return static_cast<int16_t>(hosted_fail(error));
    if (!host_same_state(&named, &file->host.opened)) return DOS_FILE_CHANGED;
    expect_entry(path, &file->host.opened);
    return DOS_FILE_SAME;
}

void disk_mark_state(int16_t handle) {
    if (!ready || handle < 0 || handle >= DOS_MAX_HANDLES || handles[handle] < 0) return;
    OpenFile *file = &files[handles[handle]];
    HostFileState now;
    if (file->kind == KIND_DISK && host_handle_state(&file->host, &now) == 0)
        file->host.opened = now;
}

int16_t disk_commit(int16_t handle) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (file->kind != KIND_DISK) return 0;
    uint16_t error = host_commit(&file->host, file->mode);
    return error ? static_cast<int16_t>(hosted_fail(error)) : 0;
}

int16_t disk_get_file_time(int16_t handle, uint16_t *time, uint16_t *date) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (file->time_pending) {
        *time = file->time;
        *date = file->date;
        return 0;
    }
    if (file->kind != KIND_DISK) {
        host_time_now(time, date);
        return 0;
    }
    uint16_t error = host_handle_time(&file->host, time, date);
    return error ? static_cast<int16_t>(hosted_fail(error)) : 0;
}

int16_t disk_set_file_time(int16_t handle, uint16_t time, uint16_t date) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (file->kind != KIND_DISK) return 0;
    if (file->write_refusal) return hosted_refuse(file->write_refusal);
    file->time_pending = true;
    file->time = time;
    file->date = date;
    return 0;
}

void hosted_close_all_files(void) {
    if (ready) {
        for (int h = 0; h < DOS_MAX_HANDLES; ++h) {
            if (handles[h] < 0) continue;
            OpenFile *file = &files[handles[h]];
            handles[h] = -1;
            if (--file->refs == 0) release_file(file);
        }
    }
    host_release_directories();
}

void platform_reset_files(void) {
    hosted_close_all_files();
    give_standard_handles();
    hosted_error_reset();
    hosted_dta_reset();
    dos_set_dry_run(false); // a fresh process writes to the disk
}
