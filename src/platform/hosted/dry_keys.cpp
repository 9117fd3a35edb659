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

uint16_t disk_key(const char *path, char key[DISK_KEY_MAX]) {
    HostPath host;
    uint16_t error = dos_resolve(path, RESOLVE_CREATE, &host);
    return error ? error : host_key_of(&host, key);
}

uint16_t disk_search_key(const char *path, char key[DISK_KEY_MAX]) {
    HostPath host;
    uint16_t error = dos_resolve(path, RESOLVE_PARENT, &host);
    if (!error) error = host_directory_key(&host, key);
    if (error) return error;
    // The last name spelt as the host's keys spell names: upper case where
    // they fold case (as MS-DOS 4.00's own, INT 21h AH=60h), else as given,
    // so that find first's preference for the name spelt as asked is the
    // real call's among entries that differ only in case.
    char upper[DOS_NAME_MAX + 1];
    size_t i = 0;
    for (; host.last[i]; ++i)
        upper[i] = HOST_KEYS_FOLD_CASE ? dos_upper(host.last[i]) : host.last[i];
    upper[i] = '\0';
    size_t n = strlen(key);
    int written = snprintf(key + n, DISK_KEY_MAX - n, "%c%s", HOST_SEPARATOR, upper);
    return written > 0 && static_cast<size_t>(written) < DISK_KEY_MAX - n
               ? 0
               : uint16_t{DOSERR_PATH_NOT_FOUND};
}

uint16_t disk_sharing_allows_change(const char *path) {
    // Only a file the disk does not have is free of other programs' opens.
    HostPath host;
    uint16_t error = dos_resolve(path, RESOLVE_EXISTING, &host);
    if (error == DOSERR_FILE_NOT_FOUND || error == DOSERR_PATH_NOT_FOUND) return 0;
    return error ? error : host_sharing_allows_change(&host);
}
