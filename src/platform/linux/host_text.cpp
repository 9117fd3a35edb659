// SPDX-License-Identifier: MIT
// Host files on Linux: Linux paths taken as they are, or DOS paths on the
// mapped drives; plain descriptors, apart from the DOS handles.
#include "platform/host_text.h"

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

// The Linux path a DOS path leads to, a link as the last name followed
// (the services refuse it; what is asked here is where it leads), and a
// last name not there as a create would make it. 0, or a DOS error code.
uint16_t followed_dos_path(const char *dos_path, HostPath *out) {
    uint16_t error = hosted_resolve(dos_path, RESOLVE_DIRECTORY, out);
    return error == DOSERR_FILE_NOT_FOUND ? hosted_resolve(dos_path, RESOLVE_CREATE, out) : error;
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
    *error = linux_error_from_errno(errno, DOP_LOOKUP);
    return -1;
}

} // namespace

bool host_names_dos_path(const char *name) {
    // Linux has no drive letters of its own.
    return dos_path_drive(name) != 0;
}

uint16_t host_own_path(const char *name, HostPath *out) {
    size_t length = strlen(name);
    if (length == 0 || length >= sizeof out->path) return DOSERR_PATH_NOT_FOUND;
    memcpy(out->path, name, length + 1);
    return 0;
}

// A DOS path leads where a link as its last name leads; a path the walk
// refuses (a link another account controls, dos_path.cpp) is "path not
// found", as the services refuse it alike and the run can reach nothing
// through it.
uint16_t host_comparison_side(const char *name, bool dos, HostPath *out) {
    uint16_t error = dos || host_names_dos_path(name)
                         ? followed_dos_path(name, out)
                         : hosted_text_path(name, RESOLVE_EXISTING, out);
    bool refused = hosted_take_refusal() != DOS_REFUSAL_NONE;
    return error == DOSERR_ACCESS_DENIED && refused ? uint16_t(DOSERR_PATH_NOT_FOUND) : error;
}

int16_t host_same_entry(const HostPath *host, const HostPath *dos, uint16_t *error) {
    struct stat a_st, b_st;
    bool both = stat(host->path, &a_st) == 0 && stat(dos->path, &b_st) == 0;
    if (both && a_st.st_dev == b_st.st_dev && a_st.st_ino == b_st.st_ino) return 1;
    // One not there yet: a name that DOS reads as the DOS path's (asked
    // first, as it costs no call), in the same directory, whose lookup
    // would then find it.
    const char *host_name = strrchr(host->path, '/');
    const char *dos_name = strrchr(dos->path, '/');
    host_name = host_name ? host_name + 1 : host->path;
    dos_name = dos_name ? dos_name + 1 : dos->path;
    if (!linux_name_equal(host_name, dos_name, strlen(dos_name))) return 0;
    char real_host[PATH_MAX], real_dos[PATH_MAX];
    int16_t found = real_directory(host->path, real_host, error);
    if (found == 1) found = real_directory(dos->path, real_dos, error);
    if (found <= 0) return found;
    return strcmp(real_host, real_dos) == 0 ? 1 : 0;
}

int16_t host_text_open(const char *name, uint16_t *error) {
    HostPath host;
    *error = hosted_text_path(name, RESOLVE_EXISTING, &host);
    if (*error) return -1;
    // Non-blocking, so that a FIFO cannot hold the run; only regular files
    // are read.
    int fd = open(host.path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = linux_error_from_errno(errno, DOP_OPEN);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        *error = linux_error_from_errno(errno, DOP_OPEN);
    else if (!S_ISREG(st.st_mode) || fd > INT16_MAX)
        *error = DOSERR_ACCESS_DENIED;
    else
        return static_cast<int16_t>(fd);
    close(fd);
    return -1;
}

int32_t host_text_read(int16_t handle, void *to, uint16_t count, uint16_t *error) {
    ssize_t n;
    do {
        n = read(handle, to, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *error = linux_error_from_errno(errno, DOP_READ);
        return -1;
    }
    return static_cast<int32_t>(n);
}

void host_text_close(int16_t handle) {
    close(handle);
}

uint16_t host_append_write(const HostPath *host, const char *line, size_t length) {
    // As every file the program writes, the log is refused behind a
    // symbolic link or with a second name, which could point the append at
    // a file of someone else's choosing.
    // Read and write, for the sharing locks, which need a descriptor that reads.
    int fd =
        open(host->path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        // A create finds no entry only when a directory of the path is missing.
        if (errno == ELOOP) return DOSERR_ACCESS_DENIED;
        if (errno == ENOENT) return DOSERR_PATH_NOT_FOUND;
        return linux_error_from_errno(errno, DOP_CREATE);
    }
    uint16_t error = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = linux_error_from_errno(errno, DOP_OPEN);
    } else if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        error = DOSERR_ACCESS_DENIED;
    } else if ((error = share_acquire(fd, LOG_MODE, false)) != 0) {
        // Another program holds the log in a mode that shuts out a writer.
    } else {
        // One write, so that lines of runs appending at once do not mix.
        ssize_t n;
        do {
            n = write(fd, line, length);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            error = linux_error_from_errno(errno, DOP_WRITE);
        else if (static_cast<size_t>(n) != length)
            error = DOSERR_DISK_FULL;
    }
    if (close(fd) != 0 && !error) error = linux_error_from_errno(errno, DOP_WRITE);
    return error;
}

uint16_t host_create_write(const HostPath *host, const char *text, size_t length) {
    // O_EXCL: a name that is there (a dangling link included) is refused.
    int fd = open(host->path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return errno == ENOENT ? uint16_t(DOSERR_PATH_NOT_FOUND)
                               : linux_error_from_errno(errno, DOP_CREATE);
    // A few bytes: a write that falls short found the disk full.
    uint16_t error = 0;
    errno = 0;
    if (write(fd, text, length) != static_cast<ssize_t>(length) ||
        write(fd, HOST_LINE_END, sizeof HOST_LINE_END - 1) != sizeof HOST_LINE_END - 1)
        error = errno == 0 ? uint16_t(DOSERR_DISK_FULL) : linux_error_from_errno(errno, DOP_WRITE);
    if (close(fd) != 0 && !error) error = linux_error_from_errno(errno, DOP_WRITE);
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
