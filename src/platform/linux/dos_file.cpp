// SPDX-License-Identifier: MIT
// The Linux side of the DOS handles (hosted/dos_handles.cpp): how create,
// create new and open reach a file, with its checks, sharing markers and
// the guard against a race with another process's delete, and each call's
// work on a descriptor. The dry run's opens (disk_open_unchanged) read the
// disk only.
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/dos_rules.h"
#include "platform/hosted/dos_handles.h"
#include "platform/linux/dos_host.h"

namespace {

// The number of names of the file at path, or 0 when it cannot be told.
nlink_t host_links(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0 ? st.st_nlink : 0;
}

// The host open of a DOS open or create. Read access is asked for even on a
// write-only open: the sharing markers are shared locks, which need it. An
// unchanged open writes nothing, nor does a plain open of a file with other
// names (its writes are refused). A new file is its owner's alone: what
// the program writes may be a copy of a Fido file no one else may read,
// which gets that file's owner and permissions only once it is complete
// (dos_copy_permissions). The descriptor, or -1 with errno.
int open_host(const char *path, int flags, uint8_t mode, bool unchanged) {
    bool writes = dos_mode_writes(mode) && !unchanged;
    if (!unchanged && (flags & O_CREAT) == 0 && writes && host_links(path) > 1) writes = false;
    int fd = open(path, flags | (writes ? O_RDWR : O_RDONLY), 0600);
    if (fd < 0 && errno == EACCES && !dos_mode_reads(mode)) fd = open(path, flags | O_WRONLY, 0600);
    return fd;
}

// What DOS could not have met in a file just opened (without blocking):
// anything but a regular file, a file to be written that has other names
// (writing it would change them), one past the signed 32-bit offsets; the
// reason (DOS_REFUSAL_) goes to *refusal. The descriptor then waits no
// more. 0, or the DOS code when the file could not be looked at.
uint16_t check_opened(int fd, bool writes, uint8_t *refusal) {
    *refusal = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) return linux_error_from_errno(errno, DOP_OPEN);
    if (!S_ISREG(st.st_mode))
        *refusal = DOS_REFUSAL_NOT_FILE;
    else if (writes && st.st_nlink > 1)
        *refusal = DOS_REFUSAL_HARD_LINKS;
    else if (st.st_size > INT32_MAX)
        *refusal = DOS_REFUSAL_TOO_LARGE;
    if (*refusal) return 0;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return linux_error_from_errno(errno, DOP_OPEN);
    return 0;
}

// Closes the descriptor of a failed open or create, removing the file first
// when the create made it and the name still holds it (share_remove_made).
void abandon(int fd, bool made, const char *path) {
    if (made) share_remove_made(fd, path);
    close(fd);
}

// What the open meets in an entry that is there: a FIFO or a device is not
// opened at all (the open itself could block or act on the device), and
// DOS's rules for the entry's attributes; an unchanged open is refused what
// the open for writing would be refused (a file of another user, a
// read-only mount). 0 to go on, with *read_only; or -1, the failure
// recorded.
int16_t meet_existing(const char *host_path, uint8_t mode, bool create, bool unchanged,
                      bool *read_only) {
    DosOp op = create ? DOP_CREATE : DOP_OPEN;
    struct stat st;
    if (lstat(host_path, &st) != 0) return static_cast<int16_t>(linux_fail_errno(op));
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return hosted_refuse(DOS_REFUSAL_NOT_FILE);
    uint16_t attributes = host_attributes(st.st_mode);
    *read_only = attributes & DOS_ATTR_READONLY;
    uint16_t error =
        create ? dos_rule_create_over(attributes) : dos_rule_open_existing(attributes, mode);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    if (unchanged && (create || dos_mode_writes(mode)) &&
        faccessat(AT_FDCWD, host_path, W_OK, AT_EACCESS) != 0)
        return static_cast<int16_t>(linux_fail_errno(op));
    return 0;
}

// The descriptor of the open: a file that is not there yet is made with
// O_EXCL, so that the create knows the file is its own (*makes) and removes
// it when a later step fails; one that another process made meanwhile is
// opened as an existing file. O_EXCL also makes a create new that loses a
// race with another creator of the name fail (EEXIST, error 80) instead of
// opening the other's file. A descriptor, or -1 with errno.
int open_descriptor(const char *host_path, uint8_t mode, bool create, bool exclusive,
                    bool unchanged, bool exists, bool *makes) {
    *makes = create && !unchanged && !exists;
    int flags =
        O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | (create && !unchanged ? O_CREAT : 0);
    int fd = open_host(host_path, flags | (exclusive || *makes ? O_EXCL : 0), mode, unchanged);
    if (fd < 0 && errno == EEXIST && *makes && !exclusive) {
        *makes = false;
        fd = open_host(host_path, flags, mode, unchanged);
    }
    return fd;
}

// A create's file, once the sharing check has let it through: cut to
// nothing and given the attribute. The extra bits go first: a read-only
// file takes no more of them. 0, or the DOS code.
uint16_t finish_create(int fd, const char *host_path, uint16_t attribute) {
    if (ftruncate(fd, 0) != 0) return linux_error_from_errno(errno, DOP_CREATE);
    uint16_t error = attr_store_extra(host_path, static_cast<uint8_t>(attribute));
    struct stat st;
    if (!error && attribute & DOS_ATTR_READONLY &&
        (fstat(fd, &st) != 0 || fchmod(fd, st.st_mode & 07777 & ~S_IWUSR) != 0))
        error = linux_error_from_errno(errno, DOP_SET_ATTR);
    return error;
}

// Whether the name still holds the file open as fd.
bool still_named(int fd, const char *path) {
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && lstat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// A file's state from its stat.
void state_of(const struct stat *st, HostFileState *state) {
    state->id = HostFileId{static_cast<uint64_t>(st->st_dev), static_cast<uint64_t>(st->st_ino)};
    state->size = st->st_size;
    state->modified = int64_t(st->st_mtim.tv_sec) * 1000000000 + st->st_mtim.tv_nsec;
    state->changed = int64_t(st->st_ctim.tv_sec) * 1000000000 + st->st_ctim.tv_nsec;
}

// Access denied, its reason noted for the failure that reports it.
uint16_t dos_refuse_code(uint8_t reason) {
    hosted_note_refusal(reason);
    return DOSERR_ACCESS_DENIED;
}

// For create, the file is made if it is missing and cut only after the
// sharing check has let the open through; for an exclusive create (create
// new) an existing entry is error 80.
} // namespace

int16_t host_handle_open(int16_t handle, const HostPath *found, uint8_t mode, bool create,
                         uint16_t attribute, bool exclusive, bool unchanged) {
    const HostPath &host = *found;
    uint16_t error = 0;
    bool read_only = false;
    if (host.exists && meet_existing(host.path, mode, create, unchanged, &read_only) < 0) return -1;

    bool makes = false;
    int fd = open_descriptor(host.path, mode, create, exclusive, unchanged, host.exists, &makes);
    if (fd < 0 && errno == ELOOP) return hosted_refuse(DOS_REFUSAL_SYMLINK); // put there meanwhile
    if (fd < 0) return static_cast<int16_t>(linux_fail_errno(create ? DOP_CREATE : DOP_OPEN));
    // A plain open for writing of a file with other names is let through
    // with a descriptor for reading (open_host): those names must not change
    // through this one, so its writes are refused instead.
    bool host_reads_only = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY;
    uint8_t refusal;
    error = check_opened(fd, create || (dos_mode_writes(mode) && !host_reads_only), &refusal);
    struct stat opened;
    uint8_t write_refusal = !error && !refusal && !create && dos_mode_writes(mode) &&
                                    fstat(fd, &opened) == 0 && opened.st_nlink > 1
                                ? DOS_REFUSAL_HARD_LINKS
                                : 0;
    if (error || refusal) {
        abandon(fd, makes, host.path);
        return error ? static_cast<int16_t>(hosted_fail(error)) : hosted_refuse(refusal);
    }
    error = share_acquire(fd, mode, read_only);
    if (!error && create && !unchanged) error = hosted_late_create_failure();
    // Between its O_EXCL open and its markers a new file stood unmarked, and
    // another process's delete may have found it free and removed it, or
    // given its name to a file of its own; a DOS create is one step. Marked
    // now, it keeps its name against every later delete or rename.
    if (!error && makes && !still_named(fd, host.path)) {
        makes = false;
        error = DOSERR_SHARING_VIOLATION;
    }
    if (!error && create && !unchanged) error = finish_create(fd, host.path, attribute);
    if (error) {
        abandon(fd, makes, host.path);
        return static_cast<int16_t>(hosted_fail(error));
    }
    // An unchanged open reads, whatever it was asked for: the dry run takes
    // the file in through it and keeps the access asked for itself.
    uint8_t kept_mode = unchanged ? static_cast<uint8_t>(mode & ~0x07) : mode;
    // What it is now, so that the run can tell later whether it changed.
    HostFile file = {fd, {}};
    if (fstat(fd, &opened) == 0) state_of(&opened, &file.opened);
    return hosted_install(handle, file, kept_mode, write_refusal);
}

HostFile host_standard_file(int h) {
    return HostFile{h, {}};
}

HostFile host_no_file(void) {
    return HostFile{-1, {}};
}

uint16_t host_handle_state(const HostFile *file, HostFileState *state) {
    struct stat st;
    if (fstat(file->fd, &st) != 0) return linux_error_from_errno(errno, DOP_LOOKUP);
    state_of(&st, state);
    return 0;
}

uint16_t host_entry_state(const char *path, HostFileState *state) {
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_EXISTING, &host);
    if (error) return error;
    struct stat st;
    if (lstat(host.path, &st) != 0) return linux_error_from_errno(errno, DOP_LOOKUP);
    state_of(&st, state);
    return 0;
}

bool host_same_state(const HostFileState *a, const HostFileState *b) {
    return a->id.device == b->id.device && a->id.inode == b->id.inode && a->size == b->size &&
           a->modified == b->modified && a->changed == b->changed;
}

uint16_t expected_entry_meets(const char *host_path, int guard_fd) {
    HostFileState expected;
    if (!hosted_take_expected(host_path, &expected)) return 0;
    // Without a guard (a file system without the locks) the name tells.
    struct stat st;
    HostFileState now;
    if (guard_fd >= 0 ? fstat(guard_fd, &st) != 0 : lstat(host_path, &st) != 0)
        return dos_refuse_code(DOS_REFUSAL_CHANGED);
    state_of(&st, &now);
    return host_same_state(&now, &expected) ? 0 : dos_refuse_code(DOS_REFUSAL_CHANGED);
}

int32_t host_read(const HostFile *file, uint8_t *to, uint32_t count, uint16_t *error) {
    for (;;) {
        ssize_t n = read(file->fd, to, count);
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno == EINTR) continue;
        *error = linux_error_from_errno(errno, DOP_READ);
        return -1;
    }
}

int32_t host_write(const HostFile *file, const uint8_t *from, uint32_t count, uint16_t *error) {
    for (;;) {
        ssize_t n = write(file->fd, from, count);
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno == EINTR) continue;
        if (errno == ENOSPC || errno == EDQUOT) return 0;
        *error = linux_error_from_errno(errno, DOP_WRITE);
        return -1;
    }
}

uint16_t host_truncate(const HostFile *file, int64_t position) {
    if (ftruncate(file->fd, static_cast<off_t>(position)) == 0) return 0;
    return linux_error_from_errno(errno, DOP_WRITE);
}

uint16_t host_size(const HostFile *file, int64_t *size) {
    struct stat st;
    if (fstat(file->fd, &st) != 0) return linux_error_from_errno(errno, DOP_SEEK);
    *size = st.st_size;
    return 0;
}

uint16_t host_seek(const HostFile *file, int64_t position) {
    if (lseek(file->fd, static_cast<off_t>(position), SEEK_SET) >= 0) return 0;
    return linux_error_from_errno(errno, DOP_SEEK);
}

uint16_t host_commit(const HostFile *file, uint8_t mode) {
    (void)mode; // fsync takes a descriptor open for reading alike
    if (fsync(file->fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return linux_error_from_errno(errno, DOP_COMMIT);
}

uint16_t host_handle_time(const HostFile *file, uint16_t *time, uint16_t *date) {
    struct stat st;
    if (fstat(file->fd, &st) != 0) return linux_error_from_errno(errno, DOP_TIME);
    linux_pack_time(st.st_mtime, time, date);
    return 0;
}

uint16_t host_stamp_time(const HostFile *file, uint16_t time, uint16_t date) {
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = linux_unpack_time(time, date);
    times[1].tv_nsec = 0;
    if (futimens(file->fd, times) == 0) return 0;
    return linux_error_from_errno(errno, DOP_CLOSE);
}

uint16_t host_handle_close(const HostFile *file) {
    if (close(file->fd) == 0) return 0;
    return linux_error_from_errno(errno, DOP_CLOSE);
}

void host_time_now(uint16_t *time, uint16_t *date) {
    linux_pack_time(::time(nullptr), time, date);
}

bool host_same_file(const HostFile *file, const HostFileId *id) {
    struct stat st;
    return fstat(file->fd, &st) == 0 && st.st_dev == id->device && st.st_ino == id->inode;
}

void close_own_compatibility_opens(const char *host_path) {
    struct stat named;
    if (stat(host_path, &named) != 0) return;
    HostFileId id = {named.st_dev, named.st_ino};
    hosted_close_compatibility_opens(&id);
}

int16_t disk_copy_permissions(const char *from, int16_t handle) {
    bool disk = false;
    const HostFile *file = hosted_file_of(handle, &disk);
    if (!file) return -1;
    if (!disk) return 0;
    HostPath host;
    uint16_t error = hosted_resolve(from, RESOLVE_EXISTING, &host);
    if (!error) error = host_copy_permissions(host.path, file->fd);
    return error ? static_cast<int16_t>(hosted_fail(error)) : 0;
}
