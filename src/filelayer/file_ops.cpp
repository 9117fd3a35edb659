// SPDX-License-Identifier: MIT
// Handle-level and path-level file operations: thin wrappers over the DOS
// file services that capture every failure into FileError and record the
// path of each handle.
#include "filelayer/file_ops.h"

#include <cstring>

#include "platform/dos_error_table.h"
#include "platform/dos_file.h"

static_assert(DOS_MAX_HANDLES <= FILE_HANDLE_SLOTS, "every DOS handle needs a table entry");
static_assert(FIND_BUFFER_SIZE == DOS_FIND_RECORD_SIZE, "find-first writes the whole record");

FileErrorState FileError;
char OpenNameTable[FILE_HANDLE_SLOTS][FILE_PATH_ROOM];
uint8_t *BufferRegistry[FILE_HANDLE_SLOTS];
uint8_t FindBuffer[FIND_BUFFER_SIZE];

namespace {

constexpr uint8_t NO_INHERIT = 0x80;
constexpr uint16_t FIND_ATTRIBUTE_MASK = 0x17; // read-only, hidden, system, directory
constexpr uint8_t ACTION_SHORT_TRANSFER = 3;

bool has_table_entry(int16_t handle) {
    return handle >= 0 && handle < FILE_HANDLE_SLOTS;
}

// A longer path is cut to the 65 characters an entry holds; the entry only
// has to be non-empty for the handle to count as the layer's own.
void record_path(int16_t handle, const char *path) {
    if (!has_table_entry(handle)) return;
    char *entry = OpenNameTable[handle];
    size_t length = 0;
    while (length < FILE_PATH_ROOM - 1 && path[length] != '\0')
        ++length;
    memcpy(entry, path, length);
    entry[length] = '\0';
}

void note_short_transfer(uint16_t code) {
    FileError.code = code;
    FileError.action = ACTION_SHORT_TRANSFER;
}

// The platform's result: on a failure DOS's answer goes into FileError.
int16_t captured(int16_t result) {
    if (result < 0) file_capture_error();
    return result < 0 ? int16_t{-1} : result;
}

// Whether path may be cut or deleted as DOS allows: nothing is there, or an
// entry without the read-only bit. DOS refuses a read-only file with access
// denied; DOSBox cuts and deletes one, so the layer asks before it acts. A
// failure of the question other than a missing entry is the answer.
bool may_change(const char *path) {
    uint16_t attributes = 0;
    if (dos_get_attributes(path, &attributes) < 0) {
        file_capture_error();
        return FileError.code == DOSERR_FILE_NOT_FOUND || FileError.code == DOSERR_PATH_NOT_FOUND;
    }
    if (!(attributes & DOS_ATTR_READONLY)) return true;
    DosExtendedError answer = dos_error_answer(DOSERR_ACCESS_DENIED);
    FileError.code = answer.code;
    FileError.error_class = answer.error_class;
    FileError.action = answer.action;
    FileError.locus = answer.locus;
    FileError.refusal = DOS_REFUSAL_NONE;
    return false;
}

} // namespace

int16_t file_open(const char *path, uint8_t mode) {
    int16_t handle = dos_open(path, static_cast<uint8_t>(mode | NO_INHERIT));
    if (handle == -1) {
        file_capture_error();
        return -1;
    }
    FileError.code = 0;
    record_path(handle, path);
    return handle;
}

int16_t file_create(const char *path, uint8_t mode, uint16_t attribute) {
    if (!may_change(path)) return -1;
    int16_t handle = dos_create(path, attribute);
    if (handle == -1) {
        file_capture_error();
        return -1;
    }
    // DOS creates in compatibility mode; reopen with the caller's sharing.
    dos_close(handle);
    return file_open(path, mode);
}

int16_t file_create_new(const char *path, uint16_t attribute) {
    // No reopen in another mode, as file_create does: between a close and
    // an open someone else could put another file under the name.
    int16_t handle = dos_create_new(path, attribute);
    if (handle == -1) {
        file_capture_error();
        return -1;
    }
    FileError.code = 0;
    record_path(handle, path);
    return handle;
}

int16_t file_dup(int16_t handle) {
    int16_t copy = dos_dup(handle);
    if (copy == -1) {
        file_capture_error();
        return -1;
    }
    FileError.code = 0;
    if (has_table_entry(copy)) {
        if (has_table_entry(handle))
            memcpy(OpenNameTable[copy], OpenNameTable[handle], FILE_PATH_ROOM);
        else
            OpenNameTable[copy][0] = '\0';
    }
    return copy;
}

int32_t file_read(int16_t handle, void *buffer, uint16_t count) {
    int32_t got = dos_read(handle, buffer, count);
    FileError.code = 0;
    if (got == -1) {
        file_capture_error();
        return -1;
    }
    if (got < count) note_short_transfer(FE_SHORT_READ);
    return got;
}

int32_t file_write(int16_t handle, const void *buffer, uint16_t count) {
    int32_t put = dos_write(handle, buffer, count);
    FileError.code = 0;
    if (put == -1) {
        file_capture_error();
        return -1;
    }
    if (put < count) note_short_transfer(FE_SHORT_WRITE);
    return put;
}

int32_t file_seek(int16_t handle, int32_t offset, uint8_t origin) {
    int32_t position = dos_seek(handle, offset, origin);
    if (position == -1) file_capture_error();
    return position;
}

int16_t file_close(int16_t handle) {
    if (handle < 1 || handle >= FILE_HANDLE_SLOTS || OpenNameTable[handle][0] == '\0') return 0;
    OpenNameTable[handle][0] = '\0';
    return captured(dos_close(handle));
}

int16_t file_commit(int16_t handle) {
    return captured(dos_commit(handle));
}

int16_t file_get_time(int16_t handle, uint16_t *time, uint16_t *date) {
    return captured(dos_get_file_time(handle, time, date));
}

int16_t file_set_time(int16_t handle, uint16_t time, uint16_t date) {
    return captured(dos_set_file_time(handle, time, date));
}

int16_t file_delete(const char *path) {
    if (!may_change(path)) return -1;
    return captured(dos_delete(path));
}

int16_t file_rename(const char *from, const char *to) {
    return captured(dos_rename(from, to));
}

bool file_one_device(const char *from, const char *to) {
    return dos_one_device(from, to);
}

int16_t file_get_attributes(const char *path, uint16_t *attributes) {
    return captured(dos_get_attributes(path, attributes));
}

int16_t file_set_attributes(const char *path, uint16_t attributes) {
    return captured(dos_set_attributes(path, attributes));
}

int16_t file_copy_permissions(const char *from, int16_t handle) {
    return captured(dos_copy_permissions(from, handle));
}

uint8_t file_exists(const char *path) {
    dos_set_dta(FindBuffer);
    if (dos_find_first(path, FIND_ATTRIBUTE_MASK) == -1) {
        file_capture_error();
        return 0xFF;
    }
    return FindBuffer[FIND_ATTRIBUTE_OFFSET];
}

bool file_drive_valid(uint8_t drive) {
    return dos_drive_valid(drive);
}

bool file_sharing_unguarded(void) {
    return dos_sharing_unguarded();
}

int16_t file_set_dry_run(bool on) {
    return dos_set_dry_run(on);
}

void file_capture_error(void) {
    DosExtendedError answer;
    dos_get_extended_error(&answer);
    FileError.code = answer.code;
    FileError.error_class = answer.error_class;
    FileError.action = answer.action;
    FileError.locus = answer.locus;
    FileError.refusal = dos_get_refusal();
}
