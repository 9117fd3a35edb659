// SPDX-License-Identifier: MIT
// What the Linux host can meet that DOS cannot, known when the program is
// compiled (the DOS build's host_traits.h answers false throughout), so the
// DOS program carries no code and no words for what never happens there.
#pragma once

// Drives are mapped by the program (--drive, --dosbox-conf, KSTPACK_DRIVE_X).
constexpr bool HOST_MAPS_DRIVES = true;
// Calls may be refused for what DOS has no notion of (dos_get_refusal).
constexpr bool HOST_REFUSES = true;
// A file system may lack the sharing locks (dos_sharing_unguarded).
constexpr bool HOST_SHARING_MAY_GO_UNGUARDED = true;
// The read-only attribute is the owner write bit (chmod u+w clears it).
constexpr bool HOST_READ_ONLY_IS_MODE_BIT = true;
// What separates the directories of PATH as the host writes it.
constexpr char HOST_PATH_LIST_SEPARATOR = ':';
// A file the run makes carries the archive bit: no, a file keeps the bits
// it was given (DOS's habit of setting it is not reproduced).
constexpr bool HOST_MARKS_MADE_FILES_ARCHIVE = false;
// A directory may hold names that differ only in case.
constexpr bool HOST_NAMES_MAY_DIFFER_IN_CASE = true;
// A file has what DOS's attributes do not hold (owner, group, permission
// bits, ACL), which dos_copy_permissions gives a replacement.
constexpr bool HOST_KEEPS_PERMISSIONS = true;
