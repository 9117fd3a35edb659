// SPDX-License-Identifier: MIT
// Host files on Linux: Linux paths taken as they are, or DOS paths on the
// mapped drives; plain descriptors, apart from the DOS handles.
#include "platform/host_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/hosted/hosted.h"
#include "platform/linux/dos_host.h"

namespace {

// As every host opens the log: writing, denying other writers, so that a
// program that holds it (an editor, another node's viewer) shuts the run's
// lines out with a sharing violation, as SHARE does on DOS.
constexpr uint8_t LOG_MODE = 0x21;

// The Linux path of a host name. 0, or a DOS error code.
uint16_t linux_path_of(const char *name, ResolveMode mode, HostPath *out) {
    if (dos_path_drive(name)) return dos_resolve(name, mode, out);
    size_t length = strlen(name);
    if (length == 0 || length >= sizeof out->path) return DOSERR_PATH_NOT_FOUND;
    memcpy(out->path, name, length + 1);
    return 0;
}

// The Linux path a DOS path leads to, a link as the last name followed
// (the services refuse it; what is asked here is where it leads), and a
// last name not there as a create would make it. 0, or a DOS error code.
uint16_t followed_dos_path(const char *dos_path, HostPath *out) {
    uint16_t error = dos_resolve(dos_path, RESOLVE_DIRECTORY, out);
    return error == DOSERR_FILE_NOT_FOUND ? dos_resolve(dos_path, RESOLVE_CREATE, out) : error;
}

// The real path of the directory holding the entry at path into real.
// 1, 0 when the directory is not there, or -1 with the DOS error code.
int16_t real_directory(const char *path, char *real, uint16_t *error) {
    char directory[HOST_PATH_MAX];
    const char *slash = strrchr(path, '/');
    if (!slash)
        strcpy(directory, ".");
    else if (slash == path)
        strcpy(directory, "/");
    else
        snprintf(directory, sizeof directory, "%.*s", static_cast<int>(slash - path), path);
    if (realpath(directory, real)) return 1;
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    *error = dos_error_from_errno(errno, DOP_LOOKUP);
    return -1;
}

// A lookup that failed because a name or directory is not there: nothing
// can be there for the other name to be.
bool missing(uint16_t error) {
    return error == DOSERR_FILE_NOT_FOUND || error == DOSERR_PATH_NOT_FOUND ||
           error == DOSERR_INVALID_DRIVE;
}

} // namespace

int16_t host_file_same(const char *name, const char *dos_path, uint16_t *error) {
    HostPath host, dos;
    *error = dos_path_drive(name) ? followed_dos_path(name, &host)
                                  : linux_path_of(name, RESOLVE_EXISTING, &host);
    if (!*error) *error = followed_dos_path(dos_path, &dos);
    if (*error) return missing(*error) ? 0 : -1;
    struct stat a, b;
    bool both = stat(host.path, &a) == 0 && stat(dos.path, &b) == 0;
    if (both && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return 1;
    // One not there yet: the same directory, and a name that DOS reads as
    // the DOS path's, whose lookup would then find it.
    char real_host[PATH_MAX], real_dos[PATH_MAX];
    int16_t found = real_directory(host.path, real_host, error);
    if (found == 1) found = real_directory(dos.path, real_dos, error);
    if (found <= 0) return found;
    const char *host_name = strrchr(host.path, '/');
    const char *dos_name = strrchr(dos.path, '/');
    host_name = host_name ? host_name + 1 : host.path;
    dos_name = dos_name ? dos_name + 1 : dos.path;
    return strcmp(real_host, real_dos) == 0 && dos_name_equal(host_name, dos_name, strlen(dos_name))
               ? 1
               : 0;
}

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
    if (fstat(fd, &st) != 0)
        *error = dos_error_from_errno(errno, DOP_OPEN);
    else if (!S_ISREG(st.st_mode) || fd > INT16_MAX)
        *error = DOSERR_ACCESS_DENIED;
    else
        return static_cast<int16_t>(fd);
    close(fd);
    return -1;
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
    // Read and write, for the sharing locks, which need a descriptor that reads.
    int fd =
        open(host.path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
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
        if (fstat(fd, &st) != 0) {
            error = dos_error_from_errno(errno, DOP_OPEN);
        } else if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
            error = DOSERR_ACCESS_DENIED;
        } else if ((error = share_acquire(fd, LOG_MODE, false)) != 0) {
            // Another program holds the log in a mode that shuts out a writer.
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

void host_append_log(const char *path, const char *text, size_t length) {
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, text, length) < 0) {
        // The log is a test aid; a run goes on without it.
    }
    close(fd);
}
