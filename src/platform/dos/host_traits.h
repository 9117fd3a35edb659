// SPDX-License-Identifier: MIT
// What the DOS host can meet beyond DOS itself: nothing (linux/host_traits.h
// has the other answers). Code under a false trait is left out of the build.
#pragma once

constexpr bool HOST_MAPS_DRIVES = false;
constexpr bool HOST_REFUSES = false;
constexpr bool HOST_SHARING_MAY_GO_UNGUARDED = false;
constexpr bool HOST_READ_ONLY_IS_MODE_BIT = false;
// What separates the directories of PATH as the host writes it.
constexpr char HOST_PATH_LIST_SEPARATOR = ';';
// DOS itself gives the files it makes the archive bit.
constexpr bool HOST_MARKS_MADE_FILES_ARCHIVE = true;
// DOS matches names without regard to case, so no directory holds two
// names that differ only in it.
constexpr bool HOST_NAMES_MAY_DIFFER_IN_CASE = false;
// DOS keeps nothing of a file beyond its attributes: dos_copy_permissions
// has nothing to do.
constexpr bool HOST_KEEPS_PERMISSIONS = false;
