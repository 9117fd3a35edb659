// SPDX-License-Identifier: MIT
// What the Windows host can meet that DOS cannot: drives may be directories
// mounted into an emulator (--drive, --dosbox-conf), and names may be
// refused for what DOS has no notion of (reparse points, files with several
// links, devices). Share modes are the system's own and never go unguarded.
#pragma once

constexpr bool HOST_MAPS_DRIVES = true;
constexpr bool HOST_REFUSES = true;
constexpr bool HOST_SHARING_MAY_GO_UNGUARDED = false;
constexpr bool HOST_READ_ONLY_IS_MODE_BIT = false;
// What separates the directories of PATH as the host writes it.
constexpr char HOST_PATH_LIST_SEPARATOR = ';';
// A file the run makes carries the archive bit, as the files DOS makes do
// (Windows sets it when a file is written; wine shows every file with it).
constexpr bool HOST_MARKS_MADE_FILES_ARCHIVE = true;
// A directory may hold names that differ only in case (a directory of a
// case-sensitive file system, as wine's drives are).
constexpr bool HOST_NAMES_MAY_DIFFER_IN_CASE = true;
// dos_copy_permissions has work to do: here it checks the copy's handle and
// the file it replaces (the access rules come from the directory).
constexpr bool HOST_KEEPS_PERMISSIONS = true;
