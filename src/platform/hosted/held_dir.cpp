// SPDX-License-Identifier: MIT
// The directories a run holds from its first look at them
// (dos_hold_directory): the Fido file's and the current one, as their DOS
// paths name them, for both hosted builds. Each host holds what the first
// look found (held_dir.cpp there) and, before every later service that
// names a file in such a directory, shows that the name still leads there
// (held_directory_enter). On DOS a name is all there is.
#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/hosted/dos_handles.h"
#include "platform/hosted/hosted.h"

namespace {

DosPath held[HOST_HELD_MAX]; // drive, root, climbs and the directory's names
int held_count = 0;

// Whether the first count names of path, with its drive, root and climbs,
// are the held directory, names compared as DOS reads them.
bool names_directory(const DosPath *directory, const DosPath *path, int count) {
    if (directory->drive != path->drive || directory->rooted != path->rooted ||
        directory->climbs != path->climbs || directory->count != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!dos_name_same(directory->names[i], path->names[i])) return false;
    return true;
}

} // namespace

int held_directory_of(const DosPath *parsed) {
    if (parsed->count == 0) return -1;
    for (int i = 0; i < held_count; ++i)
        if (names_directory(&held[i], parsed, parsed->count - 1)) return i;
    return -1;
}

int16_t dos_hold_directory(const char *path) {
    DosPath parsed;
    // A path DOS refuses, or one that names a directory itself, names
    // nothing in a directory to hold.
    if (dos_path_parse(path, DOS_PARSE_PLAIN, &parsed) != 0 || parsed.count == 0) return 0;
    if (held_directory_of(&parsed) >= 0) return 0;
    if (held_count == HOST_HELD_MAX)
        return static_cast<int16_t>(hosted_fail(DOSERR_TOO_MANY_OPEN_FILES));
    // A directory that is not there, or cannot be reached, holds nothing:
    // the services that name it meet that for themselves, and say so.
    HostPath host;
    if (hosted_resolve(path, RESOLVE_PARENT, &host) != 0) return 0;
    uint16_t error = host_hold_directory(&host, held_count);
    if (error == HOST_WALK_MISSING) return 0;
    if (error) return static_cast<int16_t>(hosted_fail(error));
    held[held_count] = parsed;
    held[held_count].count = static_cast<uint8_t>(parsed.count - 1);
    ++held_count;
    return 0;
}

void host_release_directories(void) {
    for (int i = 0; i < held_count; ++i)
        host_let_go_directory(i);
    held_count = 0;
}
