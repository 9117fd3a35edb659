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
// Every dropped record's line goes to the log, not only under -v.
constexpr bool HOST_LOG_TAKES_DROPS = true;
