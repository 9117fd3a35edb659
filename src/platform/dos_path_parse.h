// SPDX-License-Identifier: MIT
// DOS path strings taken apart as DOS's own parser takes them, with no call
// to the host: the same code in the Linux, Windows and DOS builds, so the program
// splits, compares and names paths alike on both.
//
// A path is an optional drive ("C:"), an optional root separator, and names
// separated by '\' or '/', a doubled separator read as one, as MS-DOS 4.00
// reads it. Each name is checked and stored as DOS stores it: the base cut
// to 8 and the extension to 3 characters, a dot with nothing after it
// ("FIDO.") an empty extension. "." and ".." are applied: ".." at a root
// stays at the root.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int DOS_NAME_MAX = 12;   // "BASENAME.EXT"
constexpr int DOS_PATH_DEPTH = 33; // names in a path of at most 65 characters

enum : uint8_t {
    DOS_PARSE_PLAIN = 0,
    DOS_PARSE_PATTERN = 1, // '?' and '*' allowed in the last name (find first)
    DOS_PARSE_OPEN = 2,    // for an open or create: a wildcard in the last name is not found (2)
};

struct DosPath {
    char drive;     // 'A' to 'Z', or 0 for a path without a drive
    bool rooted;    // starts at the root of its drive
    uint8_t climbs; // not rooted: ".." that lead above the directory it starts in
    uint8_t count;  // names after the climbs
    char names[DOS_PATH_DEPTH][DOS_NAME_MAX + 1]; // spelt as given, cut to 8.3
};

// Parses path. 0, or DOS's code for a path it refuses, as MS-DOS 4.00
// answers an open of it: 1 (invalid function) for a network path
// ("\\SERVER\SHARE\X"); 2 (file not found) for a last name with a second dot
// ("FIDO.CFG.", "FIDO..") and, with DOS_PARSE_OPEN, one with a wildcard; 3
// (path not found) for an empty path, one over 65 characters, a trailing
// separator (but the root's own, "C:\"), a character DOS forbids in names,
// an empty base name, a wildcard where none may be (in a directory's name,
// or in the last one of a delete, rename or attribute call), and a second
// dot in a directory's name.
uint16_t dos_path_parse(const char *path, uint8_t flags, DosPath *out);
// The drive path starts with ("C:" or "c:"), as 'A' to 'Z'; 0 when it names
// none.
char dos_path_drive(const char *path);
// Length of path's directory part as written: up to and including its last
// '\' or '/', or its drive's colon; 0 when it has neither.
size_t dos_path_directory_length(const char *path);
// True when the two names are equal, ASCII letters folded to upper case.
bool dos_name_same(const char *a, const char *b);
// A character as DOS folds names: ASCII letters to upper case, all else as
// it is.
char dos_upper(char c);
