// SPDX-License-Identifier: MIT
// The disk services each host supplies (linux/, win32/ and dos/), below
// the DOS file services of dos_file.h: the dos_ services enter here,
// straight or through the dry run's overlay (dry_tables.h and its three
// parts), which is written once over these. Not for the program's
// subsystems.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos_file.h"
#include "platform/seams.h"
// Per implementation: DISK_KEY_MAX, OVERLAY_NODES, ..., and disk_enter.
#include "disk_limits.h"

// --- the sixteen file calls on the disk ---
// Each answers as its dos_ namesake in dos_file.h does, which
// dos_services.cpp sends here when no dry run is on; a failure records
// DOS's answer for dos_get_extended_error.
int16_t disk_create(const char *path, uint16_t attribute);
int16_t disk_create_new(const char *path, uint16_t attribute);
int16_t disk_open(const char *path, uint8_t mode);
int32_t disk_read(int16_t handle, void *buffer, uint16_t count);
int16_t disk_dup(int16_t handle);
int32_t disk_seek(int16_t handle, int32_t offset, uint8_t origin);
int16_t disk_commit(int16_t handle);
int16_t disk_get_file_time(int16_t handle, uint16_t *time, uint16_t *date);
int16_t disk_set_file_time(int16_t handle, uint16_t time, uint16_t date);
int16_t disk_delete(const char *path);
int16_t disk_rename(const char *from, const char *to);
int16_t disk_get_attributes(const char *path, uint16_t *attributes);
int16_t disk_set_attributes(const char *path, uint16_t attributes);
int16_t disk_copy_permissions(const char *from, int16_t handle);
int16_t disk_close(int16_t handle);
int32_t disk_write(int16_t handle, const void *buffer, uint16_t count);
void disk_set_dta(uint8_t *dta);
// Where find first writes its record; null on DOS until the program sets one
// (DOS's own area in the PSP is out of reach).
uint8_t *disk_dta(void);
// Find first over the disk's entries, skipping those whose key (as
// disk_key makes it) hidden answers true for, if hidden is given; the chosen entry's name as
// the directory spells it goes to name (room for DISK_NAME_MAX + 1).
int16_t disk_find_first(const char *path, uint16_t attribute_mask, bool (*hidden)(const char *key),
                        char *name);
// Find next after disk_find_first, alike.
int16_t disk_find_next(bool (*hidden)(const char *key), char *name);

// --- the seam and the extended error ---
// disk_enter(service), declared by the implementation's disk_limits.h: every
// dos_ service starts there: 0, or the DOS code a test injected for this
// call (already recorded), or INJECT_SHORT_WRITE. On DOS it is 0, inline.
// Records answer as what get extended error gives until the next failure.
void disk_set_error(const DosExtendedError *answer);
// Gives the next disk_set_error a reason for dos_get_refusal (DOS_REFUSAL_...).
void disk_note_refusal(uint8_t reason);
// Records access denied with a device as its reason: -1.
int16_t disk_refuse_device(void);
// The attributes of the disk's entry at path, if it has one; a probe that
// finds nothing leaves the extended error as it was (disk_probe.cpp).
bool disk_has(const char *path, uint16_t *attributes);

// --- what the dry run asks of the disk ---
// The key of path: one spelling for every path that names the same entry
// (drive, directories, case), with DISK_KEY_SEPARATOR before its last
// component. 0, or a DOS error code (nothing is recorded).
uint16_t disk_key(const char *path, char key[DISK_KEY_MAX]);
// The key of a find-first path: its directory's key, the separator and the
// last component as find first reads it (wildcards allowed), whatever entry
// it names. 0, or a DOS error code (nothing is recorded).
uint16_t disk_search_key(const char *path, char key[DISK_KEY_MAX]);
// Opens the file for reading only, whatever access mode asks for, with the
// sharing of mode held and met as an open with mode would hold and meet it,
// and refused as that open would be (a write access to a file this user may
// not write). Handle, or -1.
int16_t disk_open_unchanged(const char *path, uint8_t mode);
// The same for a create over the existing file at path: met and refused as
// the real create would be (which refuses more than an open for writing, a
// file with other names among it). Handle, or -1.
int16_t disk_create_unchanged(const char *path);
// A handle of the NUL device, standing for a file of the overlay, so that
// handle numbers and their limit stay those of a real run. Handle, or -1.
int16_t disk_placeholder(void);
// Whether the disk would let the entry at path be created (its directory),
// deleted, renamed to to, or given the attributes. 0, or the DOS error code
// the real call would fail with (nothing is recorded).
uint16_t disk_may_create(const char *path);
// Whether a write through the handle, open for writing, would be let
// through (a file with other names is opened, but never written): 0, or the
// DOS error, its refusal noted for the failure that reports it.
uint16_t disk_may_write(int16_t handle);
uint16_t disk_may_delete(const char *path);
// A rename's source that is the disk's own file (disk_source), not one of
// the overlay's under that name, is refused as the real rename refuses it.
uint16_t disk_may_rename(const char *from, const char *to, bool disk_source);
uint16_t disk_may_set_attributes(const char *path, uint16_t attributes);
// Whether a file the run creates beside the file at from could be given
// from's permissions (dos_copy_permissions). 0, or the DOS error code.
uint16_t disk_may_copy_permissions(const char *from);
// False when the two paths lie on different drives, which rename refuses
// (error 17) before it looks at the target.
bool disk_same_drive(const char *from, const char *to);
// Whether a file made in to's directory lies where one made in from's would:
// one drive, and on Linux and Windows one file system (volume). True where
// it cannot tell.
bool disk_one_device(const char *from, const char *to);
// 0 while no open of another program stands in the way of deleting,
// renaming or re-attributing the disk file at path, else 32.
uint16_t disk_sharing_allows_change(const char *path);
// dos_file_unchanged on the disk, and in the dry run for a disk file.
int16_t disk_file_unchanged(int16_t handle, const char *path, const DosFileMark *mark);
// Where the host keeps a file's state (Linux, Windows): the state of the
// disk file open as handle now becomes the one disk_file_unchanged compares
// with. Nothing for another handle, or on DOS.
void disk_mark_state(int16_t handle);

// --- the overlay's memory ---
constexpr uint16_t OVERLAY_BLOCK_SIZE = 16384;
// The overlay's tables, zeroed, or null.
void *overlay_memory_alloc(size_t size);
void overlay_memory_release(void *memory);
// A store of OVERLAY_BLOCK_SIZE-byte blocks for the data of overlay files.
void store_open(void);
void store_close(void); // gives every block back
// A new zeroed block: its number (never 0), or 0 when memory is full.
uint16_t store_alloc(void);
void store_release(uint16_t block);
// Copies count bytes between a block at offset and a buffer; offset + count
// stays within the block. A write gives false when the store fails.
void store_read(uint16_t block, uint16_t offset, void *to, uint16_t count);
bool store_write(uint16_t block, uint16_t offset, const void *from, uint16_t count);
