// SPDX-License-Identifier: MIT
// What the DOS file services on Linux share among their units: the one place
// errors are set, path resolution, sharing markers and attributes. Not for
// the program's subsystems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "platform/hosted/hosted.h"
#include "platform/seams.h"

// --- errors (dos_error.cpp; their state and DosOp in hosted.h) ---
// The DOS code for a host errno in an operation; the single errno mapping.
uint16_t linux_error_from_errno(int error_number, DosOp op);
// hosted_fail(linux_error_from_errno(errno, op)).
int linux_fail_errno(DosOp op);

// --- paths (dos_path.cpp) ---
// The mapped drive whose directory holds the Linux path (the deepest of
// several), with the part of the path below that directory in below ("" or
// "/..."); 0 when the path lies on no mapped drive.
char drive_holding(const char *linux_path, char *below, size_t room);
// True when name (a Linux directory entry) equals the DOS component ignoring
// ASCII case.
bool linux_name_equal(const char *name, const char *component, size_t component_length);

// --- sharing (dos_share.cpp) ---
// Registers an open of fd with the DOS mode byte after checking it against
// every other open of the file. 0, or a DOS error code (32; nothing is kept).
uint16_t share_acquire(int fd, uint8_t mode, bool file_read_only);
// Guards a delete, rename or attribute change of the file at path: 0 while
// no other open or guard stands in the way (new opens and guards are refused
// until it is released, and the name keeps the file meanwhile), 32, or 2
// for a file gone since the caller looked. *guard_fd is -1 (no regular file
// there) or a descriptor for share_release.
uint16_t share_guard(const char *path, int *guard_fd);
void share_release(int guard_fd);
// Removes the file a failed create made, open as fd, while path still names
// it and no other process holds it; its sharing markers are let go first.
void share_remove_made(int fd, const char *path);
// What SHARE does before a delete, rename or attribute change that the
// guard let through: the caller's own compatibility-mode opens of the file
// (the only opens it may have) are closed, and their handles, duplicates
// included, answer invalid handle from then on (dos_file.cpp).
void close_own_compatibility_opens(const char *host_path);

// What a delete of the Linux path meets when dos_file_unchanged proved the
// entry there: 0 while the file guarded as guard_fd is that file,
// unchanged, else access denied with its reason noted (dos_file.cpp). 0 for
// a path nothing was proven of; the proof is used up either way.
uint16_t expected_entry_meets(const char *host_path, int guard_fd);

// --- owner and permissions (dos_owner.cpp) ---
// Gives the file open as fd the owner, group, permission bits (but the
// owner write bit) and access ACL of the file at from_path. 0, or a DOS
// error code (5 where the host refuses a change the copy needs).
uint16_t host_copy_permissions(const char *from_path, int fd);

// --- attributes and times (dos_attr.cpp) ---
// The DOS attribute byte of an entry. 0, or a DOS error code.
uint16_t attr_of(const char *path, uint8_t *attributes);
// What the mode alone tells of them: directory, and read-only (the owner
// write bit), which holds for every user, root included, as on DOS.
uint8_t host_attributes(mode_t mode);
// Stores hidden, system and archive for path (read-only is the mode's job);
// a file system that keeps none drops them. 0, or a DOS error code.
uint16_t attr_store_extra(const char *path, uint8_t attributes);
// DOS packed local time and date of a Linux time, and back.
void linux_pack_time(time_t when, uint16_t *time, uint16_t *date);
time_t linux_unpack_time(uint16_t time, uint16_t date);
