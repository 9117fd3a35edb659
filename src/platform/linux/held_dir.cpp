// SPDX-License-Identifier: MIT
// The directories a run holds (hosted/held_dir.cpp) on Linux. Every later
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
#include "platform/hosted/dos_handles.h"
#include "platform/linux/dos_host.h"

namespace {

struct HeldDirectory {
    int fd;
    dev_t device;
    ino_t inode;
    char via[32]; // "/proc/self/fd/N", or "" where /proc does not lead there
};

HeldDirectory held[HOST_HELD_MAX];

uint16_t refused(uint8_t reason) {
    hosted_note_refusal(reason);
    return DOSERR_ACCESS_DENIED;
}

} // namespace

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

uint16_t host_hold_directory(const HostPath *host, int which) {
    const char *where = host->path[0] ? host->path : "/";
    // O_PATH: held for what it is, which needs no permission to read it.
    int fd = open(where, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ELOOP))
        return HOST_WALK_MISSING;
    if (fd < 0) return linux_error_from_errno(errno, DOP_LOOKUP);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int saved = errno;
        close(fd);
        return linux_error_from_errno(saved, DOP_LOOKUP);
    }
    // Root over a directory another account owns would write where that
    // account decides: it may swap the directory, or a file in it, for a
    // link at any instant. Such a tree is packed as its owner, never as root.
    if (geteuid() == 0 && st.st_uid != 0) {
        close(fd);
        return refused(DOS_REFUSAL_OTHER_OWNER);
    }
    HeldDirectory *directory = &held[which];
    directory->fd = fd;
    directory->device = st.st_dev;
    directory->inode = st.st_ino;
    snprintf(directory->via, sizeof directory->via, "/proc/self/fd/%d", fd);
    struct stat via;
    if (stat(directory->via, &via) != 0 || via.st_dev != st.st_dev || via.st_ino != st.st_ino)
        directory->via[0] = '\0'; // no /proc: the check before each step remains
    return 0;
}

void host_let_go_directory(int which) {
    close(held[which].fd);
}
