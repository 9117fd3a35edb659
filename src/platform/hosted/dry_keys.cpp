// SPDX-License-Identifier: MIT
// The dry run's keys on the hosted builds, and whether other programs'
// opens let a change through: the walk (dos_walk.cpp) finds the entry, the
// host keys it (disk_dry.cpp). A key is what tells two names of one entry
// apart from two entries, so the overlay keeps one record an entry.
#include <cstdio>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/hosted/hosted.h"

bool hosted_entry_key(const char *directory_key, const char *name, char *key) {
    size_t n = strlen(directory_key);
    if (n + 1 + strlen(name) >= static_cast<size_t>(DISK_KEY_MAX)) return false;
    memcpy(key, directory_key, n);
    key[n++] = HOST_SEPARATOR;
    for (size_t i = 0;; ++i) {
        key[n + i] = HOST_KEYS_FOLD_CASE ? dos_upper(name[i]) : name[i];
        if (!name[i]) break;
    }
    return true;
}

uint16_t disk_key(const char *path, char key[DISK_KEY_MAX]) {
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_CREATE, &host);
    return error ? error : host_key_of(&host, key);
}

uint16_t disk_search_key(const char *path, char key[DISK_KEY_MAX]) {
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_PARENT, &host);
    char directory_key[DISK_KEY_MAX];
    if (!error) error = host_directory_key(&host, directory_key);
    if (error) return error;
    // The last name spelt as the host's keys spell names: upper case where
    // they fold case (as MS-DOS 4.00's own, INT 21h AH=60h), else as given,
    // so that find first's preference for the name spelt as asked is the
    // real call's among entries that differ only in case.
    return hosted_entry_key(directory_key, host.last, key) ? 0 : uint16_t{DOSERR_PATH_NOT_FOUND};
}

uint16_t disk_sharing_allows_change(const char *path) {
    // Only a file the disk does not have is free of other programs' opens.
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_EXISTING, &host);
    if (error == DOSERR_FILE_NOT_FOUND || error == DOSERR_PATH_NOT_FOUND) return 0;
    return error ? error : host_sharing_allows_change(&host);
}

namespace {

// Whether two drives of resolved paths can be one: the same letter, or, where
// a path on no drive letter lies in the host's tree beside the drives
// (Linux: outside every mapped directory), one of them on none. On Windows
// a path on no drive letter is on a UNC share, a volume of its own.
bool drives_may_meet(char a, char b) {
    return a == b || (HOST_UNLETTERED_BESIDE_DRIVES && (!a || !b));
}

} // namespace

bool disk_same_drive(const char *from, const char *to) {
    HostPath source, target;
    if (hosted_resolve(from, RESOLVE_CREATE, &source) ||
        hosted_resolve(to, RESOLVE_CREATE, &target))
        return true;
    return drives_may_meet(source.drive, target.drive);
}

bool disk_one_device(const char *from, const char *to) {
    // The directories decide, whatever the last names are (a link, or none).
    HostPath source, target;
    if (hosted_resolve(from, RESOLVE_PARENT, &source) ||
        hosted_resolve(to, RESOLVE_PARENT, &target))
        return true;
    return drives_may_meet(source.drive, target.drive) && host_same_volume(&source, &target);
}
