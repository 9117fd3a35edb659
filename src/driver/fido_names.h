// SPDX-License-Identifier: MIT
// The names of a Fido file's own files beside it, derived from its name so
// that two Fido files of one directory never share them: BASE.EXT has its
// packed copy at BASE.$xy and its previous file at BASE.~xy, xy being the
// extension's first and last character (an extension of one or two
// characters as it is, none as nothing): FIDO.CFG gives FIDO.$CG and
// FIDO.~CG, FIDO.AB FIDO.$AB, FIDO.C FIDO.$C, FIDO FIDO.$. Every such name
// fits 8.3. docs/file-rules.md lists the names that meet.
#pragma once

#include <cstdint>

#include "platform/dos_path_parse.h"

enum : char {
    FIDO_SIDE_COPY = '$',     // the packed copy, renamed into place
    FIDO_SIDE_PREVIOUS = '~', // the Fido file as it was before the pack
};

// The name beside the DOS name name (8.3, trailing dots dropped, as
// dos_path_parse stores it) marked side, spelt as name is, into room. 0, or
// -1 when name is no file name ("", ".", "..").
int16_t fido_side_name(const char *name, char side, char room[DOS_NAME_MAX + 1]);
// The same for the last name of path, beside it: path's directory part as
// written, either separator, then the side name. room holds 66 bytes. 0, or
// -1 when the path's last name is no file name or the result would not fit.
int16_t fido_side_path(const char *path, char side, char *room);
// Whether name (8.3, as dos_path_parse stores it) is of the form the side
// names take: an extension beginning with $ or ~. Such a Fido file could be
// another's copy or previous file, or its own.
bool fido_side_form(const char *name);
// The last name of path as DOS reads it into room: 0, or -1 when path ends
// in no file name.
int16_t fido_last_name(const char *path, char room[DOS_NAME_MAX + 1]);

inline int16_t packed_copy_path(const char *target, char *room) {
    return fido_side_path(target, FIDO_SIDE_COPY, room);
}
inline int16_t previous_file_path(const char *target, char *room) {
    return fido_side_path(target, FIDO_SIDE_PREVIOUS, room);
}

// The name an earlier version gave every packed copy, whatever the Fido
// file: one found beside a missing Fido file is named, never taken.
constexpr const char *OLD_PACKED_COPY_NAME = "KSTPACK.$$$";
