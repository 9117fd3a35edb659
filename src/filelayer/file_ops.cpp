// SPDX-License-Identifier: MIT
// Handle-level and path-level file operations: thin wrappers over the DOS
// file services that capture every failure into FileError, give it to the
// caller that asks for it, and record the path of each handle.
#include "filelayer/file_ops.h"

#include <cstring>

#include "platform/dos_file.h"
#include "platform/dos_system.h"

static_assert(DOS_MAX_HANDLES <= FILE_HANDLE_SLOTS, "every DOS handle needs a table entry");

FileErrorState FileError;
char OpenNameTable[FILE_HANDLE_SLOTS][FILE_PATH_ROOM];
uint8_t *BufferRegistry[FILE_HANDLE_SLOTS];

namespace {

// DOS's find-first record, which file_find and file_find_next alone read.
constexpr int FIND_ATTRIBUTE_OFFSET = 21;
constexpr int FIND_TIME_OFFSET = 22;
constexpr int FIND_DATE_OFFSET = 24;
constexpr int FIND_SIZE_OFFSET = 26;
constexpr int FIND_NAME_OFFSET = 30; // the name, its dot, a zero
static_assert(FIND_NAME_OFFSET + FIND_NAME_ROOM == DOS_FIND_RECORD_SIZE,
              "the name ends the record");
uint8_t FindBuffer[DOS_FIND_RECORD_SIZE];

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

// The little-endian word at offset of the find-first record.
uint16_t found_word(int offset) {
    return static_cast<uint16_t>(FindBuffer[offset] | FindBuffer[offset + 1] << 8);
}

// The platform's result: on a failure DOS's answer goes into FileError and
// *failure, with the read-only look at path (when not null).
int16_t captured(int16_t result, FileFailure *failure, const char *path = nullptr) {
    if (result >= 0) return result;
    file_capture_error();
    return file_failed(failure, path);
}

// The answer of an open or create new: the handle, its path recorded and
// the code cleared, or -1 with DOS's answer captured.
int16_t opened(int16_t handle, const char *path, FileFailure *failure) {
    if (handle == -1) return captured(handle, failure, path);
    FileError.code = 0;
    record_path(handle, path);
    return handle;
}

// The answer of a read or write of count bytes: the bytes moved, a short
// count noted as the short kind, or -1 with DOS's answer captured.
int32_t transferred(int32_t moved, uint16_t count, uint8_t short_kind, FileFailure *failure) {
    FileError.code = 0;
    if (moved == -1) return captured(-1, failure);
    if (moved < count) {
        file_note_condition(short_kind);
        FileError.action = ACTION_SHORT_TRANSFER;
    }
    return moved;
}

} // namespace

int16_t file_open(const char *path, uint8_t mode, FileFailure *failure) {
    return opened(dos_open(path, static_cast<uint8_t>(mode | NO_INHERIT)), path, failure);
}

int16_t file_create(const char *path, uint8_t mode, uint16_t attribute, FileFailure *failure) {
    int16_t handle = dos_create(path, attribute);
    if (handle == -1) return captured(handle, failure, path);
    // DOS creates in compatibility mode; reopen with the caller's sharing.
    dos_close(handle);
    return file_open(path, mode, failure);
}

int16_t file_create_new(const char *path, uint16_t attribute, FileFailure *failure) {
    // No reopen in another mode, as file_create does: between a close and
    // an open someone else could put another file under the name.
    return opened(dos_create_new(path, attribute), path, failure);
}

int16_t file_dup(int16_t handle, FileFailure *failure) {
    int16_t copy = dos_dup(handle);
    if (copy == -1) return captured(copy, failure);
    FileError.code = 0;
    if (has_table_entry(copy)) {
        if (has_table_entry(handle))
            memcpy(OpenNameTable[copy], OpenNameTable[handle], FILE_PATH_ROOM);
        else
            OpenNameTable[copy][0] = '\0';
    }
    return copy;
}

int32_t file_read(int16_t handle, void *buffer, uint16_t count, FileFailure *failure) {
    return transferred(dos_read(handle, buffer, count), count, FK_SHORT_READ, failure);
}

int32_t file_write(int16_t handle, const void *buffer, uint16_t count, FileFailure *failure) {
    return transferred(dos_write(handle, buffer, count), count, FK_SHORT_WRITE, failure);
}

int16_t file_close(int16_t handle, FileFailure *failure) {
    if (handle < 1 || handle >= FILE_HANDLE_SLOTS || OpenNameTable[handle][0] == '\0') return 0;
    OpenNameTable[handle][0] = '\0';
    return captured(dos_close(handle), failure);
}

int32_t file_seek(int16_t handle, int32_t offset, uint8_t origin, FileFailure *failure) {
    int32_t position = dos_seek(handle, offset, origin);
    return position < 0 ? captured(-1, failure) : position;
}

int16_t file_commit(int16_t handle, FileFailure *failure) {
    return captured(dos_commit(handle), failure);
}

int16_t file_get_file_time(int16_t handle, uint16_t *time, uint16_t *date, FileFailure *failure) {
    return captured(dos_get_file_time(handle, time, date), failure);
}

int16_t file_set_file_time(int16_t handle, uint16_t time, uint16_t date, FileFailure *failure) {
    return captured(dos_set_file_time(handle, time, date), failure);
}

int16_t file_delete(const char *path, FileFailure *failure) {
    return captured(dos_delete(path), failure, path);
}

int16_t file_rename(const char *from, const char *to, FileFailure *failure) {
    return captured(dos_rename(from, to), failure, from);
}

int16_t file_get_attributes(const char *path, uint16_t *attributes, FileFailure *failure) {
    return captured(dos_get_attributes(path, attributes), failure);
}

int16_t file_set_attributes(const char *path, uint16_t attributes, FileFailure *failure) {
    return captured(dos_set_attributes(path, attributes), failure, path);
}

int16_t file_copy_permissions(const char *from, int16_t handle, FileFailure *failure) {
    return captured(dos_copy_permissions(from, handle), failure, from);
}

bool file_one_device(const char *from, const char *to) {
    return dos_one_device(from, to);
}

int16_t file_hold_directory(const char *path, FileFailure *failure) {
    return captured(dos_hold_directory(path), failure, path);
}

int16_t file_mark(int16_t handle, DosFileMark *mark, FileFailure *failure) {
    return captured(dos_file_mark(handle, mark), failure);
}

int16_t file_unchanged(int16_t handle, const char *path, const DosFileMark *mark,
                       FileFailure *failure) {
    return captured(dos_file_unchanged(handle, path, mark), failure, path);
}

namespace {

// The entry of the find-first record DOS wrote, or -1 with its answer
// captured when the search (result) failed.
int16_t found_entry(int16_t result, FileEntry *entry, FileFailure *failure, const char *path) {
    if (result == -1) return captured(result, failure, path);
    entry->attributes = FindBuffer[FIND_ATTRIBUTE_OFFSET];
    entry->size = static_cast<uint32_t>(found_word(FIND_SIZE_OFFSET)) |
                  static_cast<uint32_t>(found_word(FIND_SIZE_OFFSET + 2)) << 16;
    entry->time = found_word(FIND_TIME_OFFSET);
    entry->date = found_word(FIND_DATE_OFFSET);
    memcpy(entry->name, FindBuffer + FIND_NAME_OFFSET, FIND_NAME_ROOM);
    entry->name[FIND_NAME_ROOM - 1] = '\0';
    return 0;
}

} // namespace

uint8_t file_exists(const char *path, FileFailure *failure) {
    FileEntry entry;
    return file_find(path, &entry, failure) < 0 ? uint8_t{0xFF} : entry.attributes;
}

int16_t file_find(const char *path, FileEntry *entry, FileFailure *failure) {
    dos_set_dta(FindBuffer);
    return found_entry(dos_find_first(path, FIND_ATTRIBUTE_MASK), entry, failure, path);
}

int16_t file_find_next(FileEntry *entry, FileFailure *failure) {
    dos_set_dta(FindBuffer);
    return found_entry(dos_find_next(), entry, failure, nullptr);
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
    FileError.kind = FK_DOS;
    FileError.critical = 0;
    // Taken at every failure, so that a record of a critical error never
    // waits for a later failure that had none.
    int16_t critical = dos_take_critical_error();
    if (answer.code == DOSERR_FAIL_ON_INT24) {
        FileError.kind = FK_CRITICAL;
        FileError.critical = critical < 0 ? CRITICAL_UNKNOWN : static_cast<uint8_t>(critical);
    }
}

void file_note_condition(uint8_t kind) {
    switch (kind) {
    case FK_SHORT_READ:
        FileError.code = FE_SHORT_READ;
        break;
    case FK_SHORT_WRITE:
        FileError.code = FE_SHORT_WRITE;
        break;
    default:
        kind = FK_NO_BUFFER;
        FileError.code = FE_NO_MEMORY;
        break;
    }
    FileError.kind = kind;
    FileError.critical = 0;
}

FileCause file_cause(void) {
    if (FileError.code == 0) return FileCause{0, FK_DOS, 0};
    return FileCause{FileError.code, FileError.kind, FileError.critical};
}

int16_t file_failed(FileFailure *failure, const char *path) {
    if (!failure) return -1;
    FileCause cause = file_cause();
    *failure = FileFailure{cause.code, FileError.refusal, cause.kind, cause.critical, 0};
    if (path && cause.kind == FK_DOS && cause.code == DOSERR_ACCESS_DENIED &&
        FileError.refusal == DOS_REFUSAL_NONE)
        failure->read_only = file_read_only(path);
    return -1;
}

uint8_t file_read_only(const char *path) {
    uint16_t attributes = 0;
    return file_get_attributes(path, &attributes) == 0 && (attributes & DOS_ATTR_READONLY) &&
           !(attributes & DOS_ATTR_DIRECTORY);
}
