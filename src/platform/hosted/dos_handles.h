// SPDX-License-Identifier: MIT
// The DOS handle table of the hosted builds (dos_handles.cpp) and the calls
// each host answers for it from its own system (its dos_file.cpp). A host
// keeps what it needs of an open in its HostFile (host_handle.h). Not for the
// program's subsystems.
#pragma once

#include <cstdint>

#include "host_handle.h"
#include "host_path.h"

// --- answered by each host ---
// The host's standard stream h (0 to 2), and the record of no file at all.
HostFile host_standard_file(int h);
HostFile host_no_file(void);
// The work of create and open, once the mode is known to be valid, the
// path resolved into host (an existing entry refused to a create new) and
// handle free: handle (hosted_install), or -1. An unchanged open (the dry
// run's) meets every check of the open asked for but reads the disk only.
int16_t host_handle_open(int16_t handle, const HostPath *host, uint8_t mode, bool create,
                         uint16_t attribute, bool exclusive, bool unchanged);
// One read of at most count bytes: the bytes read, 0 at the end, or -1
// with the DOS code in *error.
int32_t host_read(const HostFile *file, uint8_t *to, uint32_t count, uint16_t *error);
// One write of at most count bytes: the bytes written, 0 when the disk has
// no room for more (no error to DOS: the count tells), or -1 with *error.
int32_t host_write(const HostFile *file, const uint8_t *from, uint32_t count, uint16_t *error);
// Each of these answers 0, or the DOS code of the failure.
// Cuts the file at position, where the file stands.
uint16_t host_truncate(const HostFile *file, int64_t position);
uint16_t host_size(const HostFile *file, int64_t *size);
uint16_t host_seek(const HostFile *file, int64_t position);
// Makes the file's data reach the disk (open with the DOS mode byte mode).
uint16_t host_commit(const HostFile *file, uint8_t mode);
uint16_t host_handle_time(const HostFile *file, uint16_t *time, uint16_t *date);
// Gives the file the DOS time and date as its modification time.
uint16_t host_stamp_time(const HostFile *file, uint16_t time, uint16_t date);
uint16_t host_handle_close(const HostFile *file);
// The local time and date now, as DOS packs them: a device's.
void host_time_now(uint16_t *time, uint16_t *date);
// True when the open is of the file with that identity.
bool host_same_file(const HostFile *file, const HostFileId *id);

// The file open as file as it stands now. 0, or the DOS code.
uint16_t host_handle_state(const HostFile *file, HostFileState *state);
// The entry at the DOS path as it stands now: 0; 2 or 3 when nothing has
// the name; or the DOS code (a lookup refused, a directory that changed).
uint16_t host_entry_state(const char *path, HostFileState *state);
// Whether two states are one file, unchanged.
bool host_same_state(const HostFileState *a, const HostFileState *b);
// Whether dos_file_unchanged proved the entry at host_path: its state into
// *state, the proof used up, so that the delete that follows removes the
// entry only while it still is that file, unchanged (dos_handles.cpp).
bool hosted_take_expected(const HostChar *host_path, HostFileState *state);

// Lets go of every directory dos_hold_directory holds: a fresh process's.
void host_release_directories(void);

// --- the table (dos_handles.cpp) ---
// What DOS does for a program that ends: every handle it still holds is
// closed (a date set through it stamped), and the held directories let go.
void hosted_close_all_files(void);
// A handle no open holds, or -1.
int16_t hosted_free_handle(void);
// Gives handle (from hosted_free_handle) a disk file just opened with the
// DOS mode byte mode; write_refusal is the DOS_REFUSAL_ reason that every
// change through it meets, or 0. Returns handle.
int16_t hosted_install(int16_t handle, HostFile file, uint8_t mode, uint8_t write_refusal);
// The host's record of a handle's open, with *disk false for a device; or
// null after recording error 6.
const HostFile *hosted_file_of(int16_t handle, bool *disk);
// Fails the call with access denied for a reason of dos_get_refusal.
int16_t hosted_refuse(uint8_t reason);
// Whether an open in the table already holds the file against mode, as
// SHARE's matrix has it.
bool hosted_own_open_conflicts(const HostFileId *id, uint8_t mode, bool read_only);
// What SHARE does before a delete, rename or attribute change: the
// caller's own compatibility-mode opens of the file are closed, and their
// handles, duplicates included, answer invalid handle from then on.
void hosted_close_compatibility_opens(const HostFileId *id);
