// SPDX-License-Identifier: MIT
// Handle-level and path-level file operations: thin wrappers over the DOS
// file services that capture every failure into FileError and record the
// path of each handle.
#include "filelayer/file_ops.h"

#include <cstring>

#include "platform/dos_file.h"
#include "platform/dos_system.h"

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

// The little-endian word at offset of the find-first record.
uint16_t found_word(int offset) {
    return static_cast<uint16_t>(FindBuffer[offset] | FindBuffer[offset + 1] << 8);
}

// The platform's result: on a failure DOS's answer goes into FileError.
int16_t captured(int16_t result) {
    if (result < 0) file_capture_error();
    return result < 0 ? int16_t{-1} : result;
}

// The answer of an open or create new: the handle, its path recorded and
// the code cleared, or -1 with DOS's answer captured.
int16_t opened(int16_t handle, const char *path) {
    if (handle == -1) {
        file_capture_error();
        return -1;
    }
    FileError.code = 0;
    record_path(handle, path);
    return handle;
}

// The answer of a read or write of count bytes: the bytes moved, a short
// count noted as the short kind, or -1 with DOS's answer captured.
int32_t transferred(int32_t moved, uint16_t count, uint8_t short_kind) {
    FileError.code = 0;
    if (moved == -1) {
        file_capture_error();
        return -1;
    }
    if (moved < count) {
        file_note_condition(short_kind);
        FileError.action = ACTION_SHORT_TRANSFER;
    }
    return moved;
}

} // namespace

int16_t file_open(const char *path, uint8_t mode) {
    return opened(dos_open(path, static_cast<uint8_t>(mode | NO_INHERIT)), path);
}

int16_t file_create(const char *path, uint8_t mode, uint16_t attribute) {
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
    return opened(dos_create_new(path, attribute), path);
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
    return transferred(dos_read(handle, buffer, count), count, FK_SHORT_READ);
}

int32_t file_write(int16_t handle, const void *buffer, uint16_t count) {
    return transferred(dos_write(handle, buffer, count), count, FK_SHORT_WRITE);
}

int16_t file_close(int16_t handle) {
    if (handle < 1 || handle >= FILE_HANDLE_SLOTS || OpenNameTable[handle][0] == '\0') return 0;
    OpenNameTable[handle][0] = '\0';
    return captured(dos_close(handle));
}

// The straight calls: DOS's answer as it is, a failure's captured.
#define FILE_STRAIGHT(result, name, parameters, arguments, service)                                \
    result file_##name parameters {                                                                \
        result answer = dos_##name arguments;                                                      \
        if (answer < 0) file_capture_error();                                                      \
        return answer < 0 ? result{-1} : answer;                                                   \
    }
DISK_STRAIGHT_CALLS(FILE_STRAIGHT)
#undef FILE_STRAIGHT

bool file_one_device(const char *from, const char *to) {
    return dos_one_device(from, to);
}

int16_t file_hold_directory(const char *path) {
    int16_t answer = dos_hold_directory(path);
    if (answer < 0) file_capture_error();
    return answer;
}

int16_t file_mark(int16_t handle, DosFileMark *mark) {
    int16_t answer = dos_file_mark(handle, mark);
    if (answer < 0) file_capture_error();
    return answer;
}

int16_t file_unchanged(int16_t handle, const char *path, const DosFileMark *mark) {
    int16_t answer = dos_file_unchanged(handle, path, mark);
    if (answer < 0) file_capture_error();
    return answer;
}

namespace {

// The entry of the find-first record DOS wrote, or -1 with its answer
// captured when the search (result) failed.
int16_t found_entry(int16_t result, FileEntry *entry) {
    if (result == -1) {
        file_capture_error();
        return -1;
    }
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

uint8_t file_exists(const char *path) {
    FileEntry entry;
    return file_find(path, &entry) < 0 ? uint8_t{0xFF} : entry.attributes;
}

int16_t file_find(const char *path, FileEntry *entry) {
    dos_set_dta(FindBuffer);
    return found_entry(dos_find_first(path, FIND_ATTRIBUTE_MASK), entry);
}

int16_t file_find_next(FileEntry *entry) {
    dos_set_dta(FindBuffer);
    return found_entry(dos_find_next(), entry);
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
