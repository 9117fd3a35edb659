// SPDX-License-Identifier: MIT
// A Fido file's packed copy and previous file, named after it.
#include "driver/fido_names.h"

#include <cstring>

#include "filelayer/file_ops.h"

// Builds side-file names as text in the caller's buffers. fido_side_path reduces the path to its
// last name with fido_last_name, marks that through fido_side_name, and joins the result to the
// directory part as written.
int16_t fido_last_name(const char *path, char room[DOS_NAME_MAX + 1]) {
    // The last name alone, as written after the directory part: "." and
    // ".." there name a directory, not a file.
    DosPath parsed;
    const char *last = path + dos_path_directory_length(path);
    if (dos_path_parse(last, DOS_PARSE_PLAIN, &parsed) != 0 || parsed.count != 1 ||
        parsed.climbs != 0 || parsed.rooted || parsed.drive)
        return -1;
    strcpy(room, parsed.names[0]);
    return 0;
}

int16_t fido_side_name(const char *name, char side, char room[DOS_NAME_MAX + 1]) {
    const char *dot = strchr(name, '.');
    size_t base = dot ? static_cast<size_t>(dot - name) : strlen(name);
    // A leading dot gives base 0, which turns away "." and ".." as well as the empty name.
    if (base == 0 || base > 8) return -1;
    const char *extension = dot ? dot + 1 : "";
    size_t length = strlen(extension);
    if (length > 3) return -1;
    memcpy(room, name, base);
    size_t at = base;
    room[at++] = '.';
    room[at++] = side;
    // The mark takes one of three extension places, so the middle character goes: A.CFG and A.CXG
    // both give A.$CG.
    if (length == 3) {
        room[at++] = extension[0];
        room[at++] = extension[2];
    } else {
        memcpy(room + at, extension, length);
        at += length;
    }
    room[at] = '\0';
    return 0;
}

bool fido_side_form(const char *name) {
    const char *dot = strchr(name, '.');
    return dot && (dot[1] == FIDO_SIDE_COPY || dot[1] == FIDO_SIDE_PREVIOUS);
}

int16_t fido_side_path(const char *path, char side, char *room) {
    char name[DOS_NAME_MAX + 1];
    char side_name[DOS_NAME_MAX + 1];
    if (fido_last_name(path, name) < 0 || fido_side_name(name, side, side_name) < 0) return -1;
    size_t directory = dos_path_directory_length(path);
    size_t length = strlen(side_name);
    // Equality fails too, since the terminator needs a byte; room is still untouched here.
    if (directory + length >= static_cast<size_t>(FILE_PATH_ROOM)) return -1;
    memcpy(room, path, directory);
    memcpy(room + directory, side_name, length + 1);
    return 0;
}
