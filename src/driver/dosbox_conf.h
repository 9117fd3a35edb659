// SPDX-License-Identifier: MIT
// The drives of a DOSBox configuration: the mount and imgmount lines of its
// [autoexec] section, as the emulator would leave its drives after them.
#pragma once

#include <cstdint>

enum DosboxDrive : uint8_t {
    DOSBOX_NOT_NAMED, // no line names the drive
    DOSBOX_REMOVED,   // the last line naming it was mount -u or imgmount -u
    DOSBOX_DIRECTORY, // mount X DIR: a host directory
    DOSBOX_IMAGE,     // imgmount X FILE: a hard disk, CD-ROM or floppy image
};

constexpr unsigned DOSBOX_DIRECTORY_ROOM = 256;
constexpr unsigned DOSBOX_LINE_ROOM = 1024;
// The code of dosbox_read_mounts for a mount line it cannot hold (a line of
// DOSBOX_LINE_ROOM characters or more, or a directory of
// DOSBOX_DIRECTORY_ROOM or more); not a DOS code.
constexpr uint16_t DOSBOX_LINE_TOO_LONG = 0xFF00;

struct DosboxMounts {
    DosboxDrive drive[26]; // 'A' to 'Z'
    // DOSBOX_DIRECTORY: the directory as written, quotes removed and a
    // leading "~" replaced by HOME; a relative one is the emulator's
    // current directory's affair, taken here from the current directory.
    char directory[26][DOSBOX_DIRECTORY_ROOM];
    uint32_t bad_line; // DOSBOX_LINE_TOO_LONG: the line's number, from 1
};

// Reads the configuration in the host file name (host_text.h) into out,
// mount lines in order, so a later one for a letter replaces an earlier one.
// Options of mount and imgmount (-t dir, -freesize 1024, ...) are passed
// over. 0, a DOS error code for the file, or DOSBOX_LINE_TOO_LONG.
uint16_t dosbox_read_mounts(const char *name, DosboxMounts *out);
