// SPDX-License-Identifier: MIT
// DOS file services (INT 21h) as DOS 3.3 with SHARE loaded answers them.
//
// Every call that fails returns -1 and leaves DOS's answer for the get
// extended error service (dos_get_extended_error). Calls that succeed leave
// the last failure's answer alone, as DOS does. Paths are DOS path strings of
// at most DOS_PATH_MAX characters.
#pragma once

#include <cstdint>

// Extended error codes that the program and its tests name.
enum : uint16_t {
    DOSERR_NONE = 0,
    DOSERR_INVALID_FUNCTION = 1,
    DOSERR_FILE_NOT_FOUND = 2,
    DOSERR_PATH_NOT_FOUND = 3,
    DOSERR_TOO_MANY_OPEN_FILES = 4,
    DOSERR_ACCESS_DENIED = 5,
    DOSERR_INVALID_HANDLE = 6,
    DOSERR_INSUFFICIENT_MEMORY = 8,
    DOSERR_INVALID_ACCESS = 12,
    DOSERR_INVALID_DRIVE = 15,
    DOSERR_NOT_SAME_DEVICE = 17,
    DOSERR_NO_MORE_FILES = 18,
    DOSERR_WRITE_PROTECTED = 19,
    DOSERR_DRIVE_NOT_READY = 21,
    DOSERR_WRITE_FAULT = 29,
    DOSERR_READ_FAULT = 30,
    DOSERR_GENERAL_FAILURE = 31,
    DOSERR_SHARING_VIOLATION = 32,
    DOSERR_LOCK_VIOLATION = 33,
    DOSERR_DISK_FULL = 39,
    DOSERR_FILE_EXISTS = 80,
    DOSERR_FAIL_ON_INT24 = 83,
};

// The answer of INT 21h AH=59h.
struct DosExtendedError {
    uint16_t code;
    uint8_t error_class;
    uint8_t action;
    uint8_t locus;
};

// File attribute bits.
enum : uint8_t {
    DOS_ATTR_READONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_VOLUME = 0x08,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

// Origins of dos_seek.
enum : uint8_t { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

constexpr int DOS_PATH_MAX = 65;         // characters, without the terminating zero
constexpr int DOS_FIND_RECORD_SIZE = 43; // what find first writes at the DTA
constexpr int DOS_MAX_HANDLES = 20;      // per process; 0 to 4 are the standard devices

// --- the sixteen file calls ---
// Each dos_<name> here is answered by each host's disk services as
// disk_<name> (platform/disk.h) and by the dry run as dry_<name>
// (platform/dry_overlay.h); dos_services.cpp chooses between them.
// AH=3Ch: creates the file, or cuts an existing one to length 0, and opens
// it for reading and writing in compatibility mode. Handle, or -1.
int16_t dos_create(const char *path, uint16_t attribute);
// AH=5Bh (DOS 3.0 and later): as create, but an existing entry of the name
// is left alone and the call fails with error 80. Handle, or -1.
int16_t dos_create_new(const char *path, uint16_t attribute);
// AH=3Dh: mode is the open-mode byte (access bits 0-2, sharing bits 4-6,
// no-inheritance bit 7). Handle, or -1.
int16_t dos_open(const char *path, uint8_t mode);
// AH=3Fh: bytes read (fewer at the end of the file), or -1.
int32_t dos_read(int16_t handle, void *buffer, uint16_t count);
// AH=45h: a second handle sharing the file position, or -1.
int16_t dos_dup(int16_t handle);
// AH=42h: the new position from the start of the file, or -1.
int32_t dos_seek(int16_t handle, int32_t offset, uint8_t origin);
// AH=68h: writes the file's data through to the disk. 0, or -1.
int16_t dos_commit(int16_t handle);
// AH=57h AL=0/1: the file's packed time and date through a handle. A date
// set takes effect at the close; a later write makes the close stamp the
// current time again. 0, or -1.
int16_t dos_get_file_time(int16_t handle, uint16_t *time, uint16_t *date);
int16_t dos_set_file_time(int16_t handle, uint16_t time, uint16_t date);
// AH=41h: 0, or -1.
int16_t dos_delete(const char *path);
// AH=56h: never replaces an existing target. 0, or -1.
int16_t dos_rename(const char *from, const char *to);
// AH=43h AL=0/1: 0, or -1.
int16_t dos_get_attributes(const char *path, uint16_t *attributes);
int16_t dos_set_attributes(const char *path, uint16_t attributes);
// Not a DOS service: what the host keeps of a file beyond DOS's attributes
// (on Linux its owner, group, permission bits and access ACL), copied from
// the file at from onto the file open as handle; the owner write bit stays
// the read-only attribute's. Nothing where the host keeps nothing of the
// kind (DOS) or a new file takes it from its directory (Windows). 0, or
// -1 (access denied) when the host refuses a change the copy needs, the
// copy then as it was or partly changed.
int16_t dos_copy_permissions(const char *from, int16_t handle);
// AH=3Eh: 0, or -1.
int16_t dos_close(int16_t handle);
// AH=40h: bytes written (fewer when the disk is full), or -1. A count of 0
// sets the file's length to the handle's position.
int32_t dos_write(int16_t handle, const void *buffer, uint16_t count);
// AH=1Ah: where find first writes its 43-byte record.
void dos_set_dta(uint8_t *dta);
// AH=4Eh: 0 when an entry matches path (wildcards allowed in the last
// component) and attribute_mask, with its record at the DTA; else -1.
int16_t dos_find_first(const char *path, uint16_t attribute_mask);
// AH=4Fh: 0 with the record of the next entry that the last find first's
// path and mask match; -1 with 18 (no more files) when none is left. Each
// entry comes once. In a dry run it lists the disk's entries, less those
// the run removed: the program lists a directory only before it changes it.
int16_t dos_find_next(void);
// Whether a file made in the directory of to lies on the device of one made
// in the directory of from: one drive and, on Linux and Windows, one file
// system (volume).
// Nothing changes and nothing is recorded; where it cannot tell, the answer
// is true, and the calls made on the paths fail for themselves.
bool dos_one_device(const char *from, const char *to);
// What a file open as a handle was, as far as DOS can tell it: its length
// and its packed date and time (2-second steps).
struct DosFileMark {
    uint32_t size;
    uint16_t time;
    uint16_t date;
};
enum : int16_t {
    DOS_FILE_SAME = 0,    // the entry is the file held, as it was
    DOS_FILE_CHANGED = 1, // written meanwhile, or another entry has the name now
    DOS_FILE_GONE = 2,    // nothing has the name now
};
// Whether the entry at path is still the file open as handle, as it was:
// on DOS its size, date and time against mark; on Linux and Windows the
// very file, with the size and times of its open or last dos_file_mark
// (mark unused). What it proved is kept, so that a delete of path that
// follows meets only that file (docs/file-rules.md). DOS_FILE_SAME,
// _CHANGED or _GONE, or -1 when it could not be told.
int16_t dos_file_unchanged(int16_t handle, const char *path, const DosFileMark *mark);
// Takes the file open as handle as it stands now: its size, date and time
// into mark (its position kept), and, where the host tells more, its state
// as the one dos_file_unchanged compares with from now on (an open takes
// it too). 0, or -1.
int16_t dos_file_mark(int16_t handle, DosFileMark *mark);
// Not a DOS service: from now on, every service that names a file in the
// directory of path (the current directory for a name without one) works
// in the directory found now, on Linux and Windows; a later name of it that
// leads elsewhere fails with access denied (DOS_REFUSAL_MOVED), and a run
// as root on Linux refuses a directory another account owns
// (DOS_REFUSAL_OTHER_OWNER; docs/file-rules.md). Nothing on DOS. 0, or -1.
int16_t dos_hold_directory(const char *path);
// AH=59h: the answer for the last failed call.
void dos_get_extended_error(DosExtendedError *out);
// AH=44h AL=09h: false when DOS answers that the drive (1 for A:, 2 for B:,
// ...) does not exist; the media is not touched.
bool dos_drive_valid(uint8_t drive);
// True once a file was opened, deleted, renamed or given attributes without
// the sharing checks, because the file system cannot take the locks that
// make them (a Linux file system without OFD locks). Windows keeps the
// share modes itself and the DOS build leaves the checks to DOS and SHARE:
// both answer false.
bool dos_sharing_unguarded(void);

// Why the last failed call was refused when DOS's code alone cannot say it:
// the Linux and Windows services refuse, as access denied, things DOS has
// no notion of, and every build refuses a device as a file. Kept and left
// alone as the extended error is.
enum : uint8_t {
    DOS_REFUSAL_NONE = 0,
    DOS_REFUSAL_SYMLINK = 1,    // the name is a symbolic link
    DOS_REFUSAL_HARD_LINKS = 2, // a file to be written has more than one link
    DOS_REFUSAL_NOT_FILE = 3,   // a FIFO, socket or host device, not a regular file
    DOS_REFUSAL_TOO_LARGE = 4,  // larger than signed 32-bit offsets address
    // A DOS device (CON, NUL.CFG, ...) by its name, in every build before any
    // call reaches the disk or the dry run; on DOS also a handle that IOCTL
    // 4400h shows to be a device's (one installed under another name), on
    // Windows a name Windows takes for a device. Never read or written: a
    // read of CON waits for a key.
    DOS_REFUSAL_DEVICE = 5,
    // A link among the directories leads out of the drive, and it or the
    // directory holding it belongs to another account than the run's or root.
    DOS_REFUSAL_FOREIGN_LINK = 6,
    // Beyond what DOS can meet in a name: the file to be deleted is not the
    // one proven unchanged; the directory is no longer the one first looked
    // at; root, in a directory another account owns.
    DOS_REFUSAL_CHANGED = 10,
    DOS_REFUSAL_MOVED = 11,
    DOS_REFUSAL_OTHER_OWNER = 12,
};
uint8_t dos_get_refusal(void);

// Where host names keep their case (Linux, Windows), the next entry created under the DOS
// name of path in its directory, once the entry is gone, is spelt as the
// existing one is (fido.cfg stays fido.cfg, not FIDO.CFG), so that what
// names it on the host's side still finds it. DOS has one spelling and does
// nothing here.
void dos_keep_spelling(const char *path);

// The dry run. While it is on, every service answers as it otherwise would,
// but nothing on the disk changes: what is created, written, deleted, renamed
// or given new attributes or dates is kept in memory, where the later calls
// of the run find it. Switching it off, with no handle open, forgets all
// that. 0, or -1 when this platform cannot run dry (then nothing must run).
int16_t dos_set_dry_run(bool on);
