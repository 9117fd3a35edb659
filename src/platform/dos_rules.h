// SPDX-License-Identifier: MIT
// DOS's rules for the file services, as DOS 3.3 with SHARE keeps them: what
// an open mode may ask, which opens of one file shut each other out, and
// what create, open, delete, rename and attribute change refuse in the
// entry they meet, with DOS's code. Portable, for every host and for the
// dry run alike, so the two cannot disagree: a host answers the facts (an
// entry's attributes, who holds a file), these functions the verdict. A
// name that is one of DOS's devices is refused before any of these is
// asked (dos_path_names_device, dos_names.h, in dos_services.cpp).
#pragma once

#include <cstdint>

#include "platform/dos_file.h"

constexpr uint8_t DOS_MODE_ACCESS = 0x07;  // bits 0-2 of the open mode
constexpr uint8_t DOS_MODE_SHARING = 0x70; // bits 4-6
constexpr uint8_t DOS_CREATE_MODE = 0x02;  // a create's open: read and write, compatibility
// The attributes a create or set attributes may give.
constexpr uint8_t DOS_SETTABLE_ATTRIBUTES =
    DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;
// The locus DOS names for set attributes refused a bit it cannot set: the
// caller's request, not the disk.
constexpr uint8_t DOS_LOCUS_REQUEST = 1;

inline bool dos_mode_reads(uint8_t mode) {
    return (mode & DOS_MODE_ACCESS) != 1;
}
inline bool dos_mode_writes(uint8_t mode) {
    return (mode & DOS_MODE_ACCESS) != 0;
}
// Compatibility mode: no sharing bits.
inline bool dos_mode_compatible(uint8_t mode) {
    return (mode & DOS_MODE_SHARING) == 0;
}

// --- sharing, as SHARE decides it ---
enum : uint8_t { DOS_SHARE_READ = 1, DOS_SHARE_WRITE = 2 };
// What an open with mode does to the file: DOS_SHARE_READ and _WRITE.
uint8_t dos_share_access(uint8_t mode);
// What it denies to every other open: compatibility mode counts as deny
// all, or as deny write for a read-only open of a read-only file.
uint8_t dos_share_denies(uint8_t mode, bool read_only_file);
// Whether two opens of one file shut each other out: compatibility with
// compatibility never does, else either's access meeting the other's denial.
bool dos_share_conflict(uint8_t mode, uint8_t other, bool read_only_file);

// --- what each service refuses: 0, or DOS's code ---
// An open mode with an access or sharing value DOS does not know: 12.
uint16_t dos_rule_open_mode(uint8_t mode);
// A create asked for a volume label or a directory: 5.
uint16_t dos_rule_create_attribute(uint16_t attribute);
// A create over the existing entry with these attributes: 5 for a
// directory or a read-only file.
uint16_t dos_rule_create_over(uint16_t attributes);
// An open with mode of the existing entry: 5 for a directory, and for a
// read-only file opened for writing. Read-only holds for every user.
uint16_t dos_rule_open_existing(uint16_t attributes, uint8_t mode);
// A delete: 2 for a directory (MS-DOS 4.00 finds no file of the name), 5
// for a read-only file or a volume label.
uint16_t dos_rule_delete(uint16_t attributes);
// A rename, never over an existing entry, never of a volume label: 5. A
// read-only file is renamed, and keeps its bit, as MS-DOS 4.00 renames it.
uint16_t dos_rule_rename(uint16_t source_attributes, bool target_exists);
// Set attributes to a byte with a bit beyond DOS_SETTABLE_ATTRIBUTES: 5,
// with the locus DOS_LOCUS_REQUEST.
uint16_t dos_rule_set_attributes(uint16_t attributes);
// Whether an open with mode bars a delete, rename or attribute change of
// its file by name: any open in a sharing mode does; the caller's own
// compatibility opens are closed by the change instead.
inline bool dos_share_bars_change(uint8_t mode) {
    return !dos_mode_compatible(mode);
}
