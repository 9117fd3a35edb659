// SPDX-License-Identifier: MIT
// Handle-level and path-level file operations over DOS's file services, with
// the layer's last-error state: the only way the subsystems reach those
// services. Every call that fails returns -1 (0xFF for file_exists), leaves
// DOS's answer in FileError and, when the caller passes a FileFailure, gives
// it the failure there as well: the caller holds it as a value, and what it
// calls afterwards (a clean-up that fails in turn) cannot change it. The
// calls that give a handle or move bytes clear FileError's code when they
// succeed, the others leave it as it was. Nothing here prints or ends the
// program.
#pragma once

#include <cstdint>

#include "platform/dos_file.h"

constexpr int FILE_HANDLE_SLOTS = 26; // DOS handles 0 to 25
constexpr int FILE_PATH_ROOM = 66;    // a path of 65 characters and its zero
constexpr int FIND_NAME_ROOM = 13;    // an 8.3 name, its dot and a zero

// The numbers the layer stores in code for its own conditions. They lie in
// DOS's code space (39 is also DOS's full disk, and 41 plus a critical-error
// code can be any DOS code from 41 on), so they decide nothing but the
// retries: what a failure is, kind says.
enum : uint16_t {
    FE_SHORT_WRITE = 39, // fewer bytes written than asked: the disk is full
    FE_SHORT_READ = 40,  // fewer bytes read than asked: the end of the file
    FE_NO_MEMORY = 41,   // no memory for a file buffer; 41 plus the critical-error
                         // code replaces DOS error 83 after a retry
};

// What a failure is: DOS's own error (code is its extended error code) or one
// of the layer's conditions, which no DOS code names.
enum FileFailKind : uint8_t {
    FK_DOS = 0,     // DOS's extended error, in code
    FK_SHORT_READ,  // fewer bytes read than asked
    FK_SHORT_WRITE, // fewer bytes written than asked: the disk is full
    FK_NO_BUFFER,   // no memory for a file buffer
    FK_CRITICAL,    // a critical error (INT 24h) answered Fail; its code in critical
    FK_KIND_COUNT
};
// The critical-error code of an FK_CRITICAL failure that no handler saw.
constexpr uint8_t CRITICAL_UNKNOWN = 0xFF;

// A failure's cause as it travels upward: the stored code and what it is.
struct FileCause {
    uint16_t code;
    uint8_t kind;     // FileFailKind
    uint8_t critical; // for FK_CRITICAL: DOS's critical-error code, or CRITICAL_UNKNOWN
};

// The last failure (or short transfer). Only code is ever cleared; kind and
// critical describe the code they were stored with.
struct FileErrorState {
    uint8_t locus;
    uint8_t error_class;
    uint8_t action;
    uint16_t code;
    uint8_t refusal;  // DOS_REFUSAL_*: why the platform denied access beyond DOS's rules
    uint8_t kind;     // FileFailKind
    uint8_t critical; // as in FileCause
};

// A failure as a call of the layer gives it to its caller. code 0 with kind
// FK_DOS: no failure.
struct FileFailure {
    uint16_t code;     // DOS's extended error code, or the layer's number (FE_...)
    uint8_t refusal;   // DOS_REFUSAL_*: why the platform refused beyond DOS's rules
    uint8_t kind;      // FileFailKind
    uint8_t critical;  // as in FileCause
    uint8_t read_only; // access denied at a path whose entry is a read-only file
};

extern FileErrorState FileError;
// The path each handle of the layer was opened with; empty for other handles.
extern char OpenNameTable[FILE_HANDLE_SLOTS][FILE_PATH_ROOM];
// The buffer of the BufFile that owns each handle, or null.
extern uint8_t *BufferRegistry[FILE_HANDLE_SLOTS];

// Each call that can fail takes a last, optional FileFailure *failure: when
// it is not null, a failure of the call is stored there too. A failed call
// by path that DOS answered with access denied also looks at the entry at
// its path (for a rename, its from), so that failure->read_only tells a
// read-only file from other refusals; a call by handle names no path, and
// file_get_attributes would only meet its own refusal again: both leave
// read_only 0.

// Opens with the mode plus the no-inheritance bit and records the path.
// Handle, or -1.
int16_t file_open(const char *path, uint8_t mode, FileFailure *failure = nullptr);
// Creates (or empties) the file, then opens it with the mode. An existing
// read-only file is refused with access denied, as DOS refuses it on every
// platform (platform/dos_rules.h). Handle, or -1.
int16_t file_create(const char *path, uint8_t mode, uint16_t attribute,
                    FileFailure *failure = nullptr);
// Creates the file only when no entry has its name (else -1 with code 80) and
// records the path; the handle is DOS's own, read and write in compatibility
// mode. Handle, or -1.
int16_t file_create_new(const char *path, uint16_t attribute, FileFailure *failure = nullptr);
// Duplicates a handle, copying its recorded path. New handle, or -1.
int16_t file_dup(int16_t handle, FileFailure *failure = nullptr);
// Bytes read (a short count sets code 40, action 3, and is no failure), or -1.
int32_t file_read(int16_t handle, void *buffer, uint16_t count, FileFailure *failure = nullptr);
// Bytes written (a short count sets code 39, action 3, and is no failure),
// or -1.
int32_t file_write(int16_t handle, const void *buffer, uint16_t count,
                   FileFailure *failure = nullptr);
// Closes a handle of 1 to 25 that the layer recorded; others are ignored.
// 0, or -1 when DOS refused the close (the entry is emptied all the same).
int16_t file_close(int16_t handle, FileFailure *failure = nullptr);
// Moves the handle to offset from origin (DOS_SEEK_*): the new position, or -1.
int32_t file_seek(int16_t handle, int32_t offset, uint8_t origin, FileFailure *failure = nullptr);
// Writes what DOS holds of the handle's file through to the disk. 0, or -1.
int16_t file_commit(int16_t handle, FileFailure *failure = nullptr);
// The handle's file's packed time and date. 0, or -1.
int16_t file_get_file_time(int16_t handle, uint16_t *time, uint16_t *date,
                           FileFailure *failure = nullptr);
// Sets them; they take effect at the close. 0, or -1.
int16_t file_set_file_time(int16_t handle, uint16_t time, uint16_t date,
                           FileFailure *failure = nullptr);
// Deletes the file; a read-only one is refused with access denied, as DOS
// refuses it on every platform (platform/dos_rules.h). 0, or -1.
int16_t file_delete(const char *path, FileFailure *failure = nullptr);
// Renames (or moves, on one drive) from to to. 0, or -1.
int16_t file_rename(const char *from, const char *to, FileFailure *failure = nullptr);
// The entry's attribute byte into *attributes. 0, or -1.
int16_t file_get_attributes(const char *path, uint16_t *attributes, FileFailure *failure = nullptr);
// Sets the entry's attribute byte. 0, or -1.
int16_t file_set_attributes(const char *path, uint16_t attributes, FileFailure *failure = nullptr);
// Gives the file open as handle the owner and permissions of the file at
// from, where the host keeps them (dos_copy_permissions). 0, or -1.
int16_t file_copy_permissions(const char *from, int16_t handle, FileFailure *failure = nullptr);
// Whether from's directory and to's lie on one device (dos_one_device);
// FileError is left alone.
bool file_one_device(const char *from, const char *to);
// Holds the directory of path from now on (dos_hold_directory). 0, or -1.
int16_t file_hold_directory(const char *path, FileFailure *failure = nullptr);
// The file open as handle as it stands now, for file_unchanged
// (dos_file_mark). 0, or -1.
int16_t file_mark(int16_t handle, DosFileMark *mark, FileFailure *failure = nullptr);
// Whether the entry at path is still the file open as handle, as it was
// (dos_file_unchanged): DOS_FILE_SAME, _CHANGED or _GONE, or -1.
int16_t file_unchanged(int16_t handle, const char *path, const DosFileMark *mark,
                       FileFailure *failure = nullptr);
// 0xFF when nothing matches path (the cause in FileError and *failure),
// else the attribute byte of the entry found.
uint8_t file_exists(const char *path, FileFailure *failure = nullptr);
// What find first tells of an entry: its attribute byte, size, packed time
// and date, and its name as DOS gives it (8.3, with its dot).
struct FileEntry {
    uint8_t attributes;
    uint32_t size;
    uint16_t time;
    uint16_t date;
    char name[FIND_NAME_ROOM];
};
// The first entry that matches path (a name or a pattern): 0, or -1 when
// none does. With file_find_next, the one reader of DOS's find-first record.
int16_t file_find(const char *path, FileEntry *entry, FileFailure *failure = nullptr);
// After file_find: the next entry its path matches, 0, or -1 when none is
// left (code 18) or the search failed.
int16_t file_find_next(FileEntry *entry, FileFailure *failure = nullptr);
// False when DOS answers that the drive (1 for A:, 2 for B:, ...) does not
// exist; the media is not touched.
bool file_drive_valid(uint8_t drive);
// True once a file of the run was used without the sharing checks, because
// the file system could not take the locks that make them.
bool file_sharing_unguarded(void);
// Switches the dry run of the file services (see dos_set_dry_run) before
// the first file call. 0, or -1 when this platform cannot run dry.
int16_t file_set_dry_run(bool on);
// Stores DOS's extended error answer, and the platform's refusal, into
// FileError; a Fail on a critical error (DOS error 83) is kept as an
// FK_CRITICAL with the code of the critical error, when the platform saw it.
void file_capture_error(void);
// Stores one of the layer's own conditions (not FK_DOS, not FK_CRITICAL)
// with its number: FE_SHORT_READ, FE_SHORT_WRITE or FE_NO_MEMORY.
void file_note_condition(uint8_t kind);
// FileError's cause as it stands now (code 0: no failure, kind FK_DOS).
FileCause file_cause(void);
// For the layer's calls as they fail: FileError as it stands into *failure
// (when not null), with read_only looked up at path (when not null) for an
// access denied. -1, the failed call's answer.
int16_t file_failed(FileFailure *failure, const char *path);
// 1 when the entry at path is a read-only file (not a directory), else 0
// (also when it cannot be looked at: FileError then says why). DOS refuses
// a read-only file with the words of any other refusal; this is asked
// where such a failure is met, once it is given, before a clean-up changes
// the tree.
uint8_t file_read_only(const char *path);
