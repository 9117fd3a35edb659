// SPDX-License-Identifier: MIT
// What the DOS host can meet beyond DOS itself: nothing (linux/host_traits.h
// has the other answers). Code under a false trait is left out of the build.
#pragma once

constexpr bool HOST_MAPS_DRIVES = false;
constexpr bool HOST_REFUSES = false;
constexpr bool HOST_SHARING_MAY_GO_UNGUARDED = false;
constexpr bool HOST_READ_ONLY_IS_MODE_BIT = false;
// DOS itself gives the files it makes the archive bit.
constexpr bool HOST_MARKS_MADE_FILES_ARCHIVE = true;
