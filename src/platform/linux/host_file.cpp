// SPDX-License-Identifier: MIT
// Host files on Linux: Linux paths taken as they are, or DOS paths on the
// mapped drives; plain descriptors, apart from the DOS handles.
#include "platform/host_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/linux/dos_host.h"

namespace {

// The Linux path of a host name. 0, or a DOS error code.
uint16_t linux_path_of(const char *name, ResolveMode mode, HostPath *out) {
    if (dos_path_drive(name)) return dos_resolve(name, mode, out);
    size_t length = strlen(name);
    if (length == 0 || length >= sizeof out->path) return DOSERR_PATH_NOT_FOUND;
    memcpy(out->path, name, length + 1);
    return 0;
}

} // namespace

int16_t host_file_open(const char *name, uint16_t *error) {
    HostPath host;
    *error = linux_path_of(name, RESOLVE_EXISTING, &host);
    if (*error) return -1;
    // Non-blocking, so that a FIFO cannot hold the run; only regular files
    // are read.
    int fd = open(host.path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = dos_error_from_errno(errno, DOP_OPEN);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fd > INT16_MAX) {
        close(fd);
        *error = DOSERR_ACCESS_DENIED;
        return -1;
    }
    return static_cast<int16_t>(fd);
}

int32_t host_file_read(int16_t handle, void *to, uint16_t count, uint16_t *error) {
    ssize_t n;
    do {
        n = read(handle, to, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *error = dos_error_from_errno(errno, DOP_READ);
        return -1;
    }
    return static_cast<int32_t>(n);
}

void host_file_close(int16_t handle) {
    close(handle);
}

uint16_t host_file_append_line(const char *name, const char *text) {
    HostPath host;
    uint16_t error = linux_path_of(name, RESOLVE_CREATE, &host);
    if (error) return error;
    size_t length = strlen(text);
    char *line = static_cast<char *>(malloc(length + 1));
    if (!line) return DOSERR_INSUFFICIENT_MEMORY;
    memcpy(line, text, length);
    line[length] = '\n';
    // As every file the program writes, the log is refused behind a
    // symbolic link or with a second name, which could point the append at
    // a file of someone else's choosing.
    int fd =
        open(host.path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        // A create finds no entry only when a directory of the path is missing.
        if (errno == ELOOP)
            error = DOSERR_ACCESS_DENIED;
        else if (errno == ENOENT)
            error = DOSERR_PATH_NOT_FOUND;
        else
            error = dos_error_from_errno(errno, DOP_CREATE);
    } else {
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
            error = DOSERR_ACCESS_DENIED;
        } else {
            // One write, so that lines of runs appending at once do not mix.
            ssize_t n;
            do {
                n = write(fd, line, length + 1);
            } while (n < 0 && errno == EINTR);
            if (n < 0)
                error = dos_error_from_errno(errno, DOP_WRITE);
            else if (static_cast<size_t>(n) != length + 1)
                error = DOSERR_DISK_FULL;
        }
        if (close(fd) != 0 && !error) error = dos_error_from_errno(errno, DOP_WRITE);
    }
    free(line);
    return error;
}
