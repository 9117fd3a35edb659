// SPDX-License-Identifier: MIT
// The directories a run holds from its first look at them
// (dos_hold_directory): the Fido file's and the current one. Every later
// service that names a file in such a directory works in the directory
// the first look found, through its descriptor (/proc/self/fd/N names it
// wherever it has moved, so a create, delete, rename or attribute change
// made by name lands there and nowhere else), once the name has shown that
// it still leads there: a directory swapped for a link or for another
// directory in between is met, as access denied with its reason, not
// followed. On DOS a name is all there is.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/hosted/dos_handles.h"
#include "platform/linux/dos_host.h"

namespace {

constexpr int HELD_MAX = 4;

struct HeldDirectory {
    DosPath directory; // as the DOS path names it: drive, root, climbs and names
    int fd;
    dev_t device;
    ino_t inode;
    char via[32]; // "/proc/self/fd/N", or "" where /proc does not lead there
};

HeldDirectory held[HELD_MAX];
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

uint16_t refused(uint8_t reason) {
    dos_note_refusal(reason);
    return DOSERR_ACCESS_DENIED;
}

} // namespace

int held_directory_of(const DosPath *parsed) {
    if (parsed->count == 0) return -1;
    for (int i = 0; i < held_count; ++i)
        if (names_directory(&held[i].directory, parsed, parsed->count - 1)) return i;
    return -1;
}

uint16_t held_directory_enter(int which, HostPath *out, size_t *used) {
    const HeldDirectory *directory = &held[which];
    struct stat st;
    if (stat(out->path[0] ? out->path : "/", &st) != 0 || st.st_dev != directory->device ||
        st.st_ino != directory->inode)
        return held_directory_moved();
    if (!directory->via[0]) return 0;
    size_t length = strlen(directory->via);
    memcpy(out->path, directory->via, length + 1);
    *used = length;
    return 0;
}

uint16_t held_directory_moved(void) {
    return refused(DOS_REFUSAL_MOVED);
}

int16_t dos_hold_directory(const char *path) {
    DosPath parsed;
    // A path DOS refuses, or one that names a directory itself, names
    // nothing in a directory to hold.
    if (dos_path_parse(path, DOS_PARSE_PLAIN, &parsed) != 0 || parsed.count == 0) return 0;
    if (held_directory_of(&parsed) >= 0) return 0;
    if (held_count == HELD_MAX) return static_cast<int16_t>(dos_fail(DOSERR_TOO_MANY_OPEN_FILES));
    // A directory that is not there, or cannot be reached, holds nothing:
    // the services that name it meet that for themselves, and say so.
    HostPath host;
    if (dos_resolve(path, RESOLVE_PARENT, &host) != 0) return 0;
    const char *where = host.path[0] ? host.path : "/";
    // O_PATH: held for what it is, which needs no permission to read it.
    int fd = open(where, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ELOOP))
        return 0;
    if (fd < 0) return static_cast<int16_t>(dos_fail_errno(DOP_LOOKUP));
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int saved = errno;
        close(fd);
        return static_cast<int16_t>(dos_fail(dos_error_from_errno(saved, DOP_LOOKUP)));
    }
    // Root over a directory another account owns would write where that
    // account decides: it may swap the directory, or a file in it, for a
    // link at any instant. Such a tree is packed as its owner, never as root.
    if (geteuid() == 0 && st.st_uid != 0) {
        close(fd);
        return static_cast<int16_t>(dos_fail(refused(DOS_REFUSAL_OTHER_OWNER)));
    }
    HeldDirectory *directory = &held[held_count];
    directory->directory = parsed;
    directory->directory.count = static_cast<uint8_t>(parsed.count - 1);
    directory->fd = fd;
    directory->device = st.st_dev;
    directory->inode = st.st_ino;
    snprintf(directory->via, sizeof directory->via, "/proc/self/fd/%d", fd);
    struct stat via;
    if (stat(directory->via, &via) != 0 || via.st_dev != st.st_dev || via.st_ino != st.st_ino)
        directory->via[0] = '\0'; // no /proc: the check before each step remains
    ++held_count;
    return 0;
}

void host_release_directories(void) {
    for (int i = 0; i < held_count; ++i)
        close(held[i].fd);
    held_count = 0;
}
