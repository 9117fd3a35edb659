// SPDX-License-Identifier: MIT
// DOS handles on Linux and the services that work through them: create,
// create new, open, close, read, write, seek, duplicate, commit and the file's date and
// time, as the disk services of disk.h. A process has DOS_MAX_HANDLES
// handles; 0 to 4 start out as the standard devices (0, 1 and 2 on the Linux
// standard streams, 3 and 4 on nothing, like NUL). Each handle points at an
// open-file record, which a duplicate shares, as DOS's system file table
// does. The dry run's opens (disk_open_unchanged) read the disk only.
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_rules.h"
#include "platform/linux/dos_host.h"

namespace {

enum FileKind : uint8_t { KIND_FREE, KIND_DISK, KIND_STREAM, KIND_NUL };

struct OpenFile {
    FileKind kind;
    int fd;
    uint8_t refs; // handles that point at it
    uint8_t mode; // the DOS open mode
    // A DOS_REFUSAL_ reason that every change through the handle meets: a
    // file with other names is opened for writing, but never written.
    uint8_t write_refusal;
    // A date set through the handle, written at the close unless a later
    // write makes the close stamp the current time instead.
    bool time_pending;
    uint16_t time;
    uint16_t date;
    // Where the descriptor stands: every read, write and seek goes through
    // this file, so the position is known without asking the kernel.
    int64_t position = 0;
};

OpenFile files[DOS_MAX_HANDLES];
int8_t handles[DOS_MAX_HANDLES];
bool ready = false;

void give_standard_handles(void) {
    for (int h = 0; h < DOS_MAX_HANDLES; ++h) {
        files[h] = OpenFile{};
        handles[h] = -1;
    }
    for (int h = 0; h < 5; ++h) {
        files[h].kind = h < 3 ? KIND_STREAM : KIND_NUL;
        files[h].fd = h < 3 ? h : -1;
        files[h].refs = 1;
        files[h].mode = 0x02;
        handles[h] = static_cast<int8_t>(h);
    }
    ready = true;
}

// The open file of a handle, or null (after recording error 6).
OpenFile *file_of(int16_t handle) {
    if (!ready) give_standard_handles();
    if (handle < 0 || handle >= DOS_MAX_HANDLES || handles[handle] < 0) {
        dos_fail(DOSERR_INVALID_HANDLE);
        return nullptr;
    }
    return &files[handles[handle]];
}

int16_t free_handle(void) {
    if (!ready) give_standard_handles();
    for (int16_t h = 0; h < DOS_MAX_HANDLES; ++h)
        if (handles[h] < 0) return h;
    return -1;
}

int free_file(void) {
    for (int i = 0; i < DOS_MAX_HANDLES; ++i)
        if (files[i].kind == KIND_FREE) return i;
    return -1;
}

// Stamps a pending date and closes the descriptor. 0, or a DOS error code.
uint16_t release_file(OpenFile *file) {
    uint16_t error = 0;
    if (file->kind == KIND_DISK) {
        if (file->time_pending) {
            struct timespec times[2];
            times[0].tv_nsec = UTIME_OMIT;
            times[1].tv_sec = dos_unpack_time(file->time, file->date);
            times[1].tv_nsec = 0;
            if (futimens(file->fd, times) != 0) error = dos_error_from_errno(errno, DOP_CLOSE);
        }
        if (close(file->fd) != 0 && !error) error = dos_error_from_errno(errno, DOP_CLOSE);
    }
    *file = OpenFile{};
    return error;
}

// Fails the call with access denied for a reason of dos_get_refusal.
int16_t refuse(uint8_t reason) {
    dos_note_refusal(reason);
    return static_cast<int16_t>(dos_fail(DOSERR_ACCESS_DENIED));
}

// The number of names of the file at path, or 0 when it cannot be told.
nlink_t host_links(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0 ? st.st_nlink : 0;
}

// The host open of a DOS open or create. Read access is asked for even on a
// write-only open: the sharing markers are shared locks, which need it. An
// unchanged open writes nothing, nor does a plain open of a file with other
// names (its writes are refused). The descriptor, or -1 with errno.
int open_host(const char *path, int flags, uint8_t mode, bool unchanged) {
    bool writes = dos_mode_writes(mode) && !unchanged;
    if (!unchanged && (flags & O_CREAT) == 0 && writes && host_links(path) > 1) writes = false;
    int fd = open(path, flags | (writes ? O_RDWR : O_RDONLY), 0666);
    if (fd < 0 && errno == EACCES && !dos_mode_reads(mode)) fd = open(path, flags | O_WRONLY, 0666);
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
    if (fstat(fd, &st) != 0) return dos_error_from_errno(errno, DOP_OPEN);
    if (!S_ISREG(st.st_mode))
        *refusal = DOS_REFUSAL_NOT_FILE;
    else if (writes && st.st_nlink > 1)
        *refusal = DOS_REFUSAL_HARD_LINKS;
    else if (st.st_size > INT32_MAX)
        *refusal = DOS_REFUSAL_TOO_LARGE;
    if (*refusal) return 0;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return dos_error_from_errno(errno, DOP_OPEN);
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
    if (lstat(host_path, &st) != 0) return static_cast<int16_t>(dos_fail_errno(op));
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return refuse(DOS_REFUSAL_NOT_FILE);
    uint16_t attributes = host_attributes(st.st_mode);
    *read_only = attributes & DOS_ATTR_READONLY;
    uint16_t error =
        create ? dos_rule_create_over(attributes) : dos_rule_open_existing(attributes, mode);
    if (error) return static_cast<int16_t>(dos_fail(error));
    if (unchanged && (create || dos_mode_writes(mode)) &&
        faccessat(AT_FDCWD, host_path, W_OK, AT_EACCESS) != 0)
        return static_cast<int16_t>(dos_fail_errno(op));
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
    if (ftruncate(fd, 0) != 0) return dos_error_from_errno(errno, DOP_CREATE);
    uint16_t error = attr_store_extra(host_path, static_cast<uint8_t>(attribute));
    struct stat st;
    if (!error && attribute & DOS_ATTR_READONLY &&
        (fstat(fd, &st) != 0 || fchmod(fd, st.st_mode & 07777 & ~S_IWUSR) != 0))
        error = dos_error_from_errno(errno, DOP_SET_ATTR);
    return error;
}

// Whether the name still holds the file open as fd.
bool still_named(int fd, const char *path) {
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && lstat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// The work of create and open, once the mode is known to be valid: a
// handle, or -1. For create, the file is made if it is missing and cut only
// after the sharing check has let the open through; for an exclusive create
// (create new) an existing entry is error 80. An unchanged open (the dry
// run's) meets every check of the open asked for but reads the disk only.
int16_t open_file(const char *path, uint8_t mode, bool create, uint16_t attribute,
                  bool exclusive = false, bool unchanged = false) {
    int16_t handle = free_handle();
    if (handle < 0) return static_cast<int16_t>(dos_fail(DOSERR_TOO_MANY_OPEN_FILES));
    HostPath host;
    uint16_t error = dos_resolve(path, create ? RESOLVE_CREATE : RESOLVE_EXISTING, &host);
    if (error) return static_cast<int16_t>(dos_fail(error));
    if (exclusive && host.exists) return static_cast<int16_t>(dos_fail(DOSERR_FILE_EXISTS));
    bool read_only = false;
    if (host.exists && meet_existing(host.path, mode, create, unchanged, &read_only) < 0) return -1;

    bool makes = false;
    int fd = open_descriptor(host.path, mode, create, exclusive, unchanged, host.exists, &makes);
    if (fd < 0 && errno == ELOOP) return refuse(DOS_REFUSAL_SYMLINK); // put there meanwhile
    if (fd < 0) return static_cast<int16_t>(dos_fail_errno(create ? DOP_CREATE : DOP_OPEN));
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
        return error ? static_cast<int16_t>(dos_fail(error)) : refuse(refusal);
    }
    error = share_acquire(fd, mode, read_only);
    if (!error && create && !unchanged) error = dos_late_create_failure();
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
        return static_cast<int16_t>(dos_fail(error));
    }
    // An unchanged open reads, whatever it was asked for: the dry run takes
    // the file in through it and keeps the access asked for itself.
    uint8_t kept_mode = unchanged ? static_cast<uint8_t>(mode & ~0x07) : mode;
    int slot = free_file(); // there is always one: no more opens than handles
    files[slot] = OpenFile{KIND_DISK, fd, 1, kept_mode, write_refusal, false, 0, 0};
    handles[handle] = static_cast<int8_t>(slot);
    return handle;
}

} // namespace

int16_t disk_create(const char *path, uint16_t attribute) {
    uint16_t refused = dos_rule_create_attribute(attribute);
    if (refused) return static_cast<int16_t>(dos_fail(refused));
    return open_file(path, DOS_CREATE_MODE, true, attribute);
}

int16_t disk_create_new(const char *path, uint16_t attribute) {
    uint16_t refused = dos_rule_create_attribute(attribute);
    if (refused) return static_cast<int16_t>(dos_fail(refused));
    return open_file(path, DOS_CREATE_MODE, true, attribute, true);
}

int16_t disk_open(const char *path, uint8_t mode) {
    uint16_t refused = dos_rule_open_mode(mode);
    if (refused) return static_cast<int16_t>(dos_fail(refused));
    return open_file(path, mode, false, 0);
}

int16_t disk_open_unchanged(const char *path, uint8_t mode) {
    return open_file(path, mode, false, 0, false, true);
}

uint16_t disk_may_write(int16_t handle) {
    OpenFile *file = file_of(handle);
    if (!file) return DOSERR_INVALID_HANDLE;
    if (!file->write_refusal) return 0;
    dos_note_refusal(file->write_refusal);
    return DOSERR_ACCESS_DENIED;
}

int16_t disk_create_unchanged(const char *path) {
    return open_file(path, DOS_CREATE_MODE, true, 0, false, true);
}

int16_t disk_placeholder(void) {
    int16_t handle = free_handle();
    if (handle < 0) return static_cast<int16_t>(dos_fail(DOSERR_TOO_MANY_OPEN_FILES));
    int slot = free_file();
    files[slot] = OpenFile{KIND_NUL, -1, 1, 0x02, 0, false, 0, 0};
    handles[handle] = static_cast<int8_t>(slot);
    return handle;
}

int16_t disk_close(int16_t handle) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    handles[handle] = -1;
    uint16_t error = 0;
    if (--file->refs == 0) error = release_file(file);
    return error ? static_cast<int16_t>(dos_fail(error)) : 0;
}

int32_t disk_read(int16_t handle, void *buffer, uint16_t count) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (!dos_mode_reads(file->mode)) return dos_fail(DOSERR_ACCESS_DENIED);
    if (file->kind == KIND_NUL) return 0;
    // A file that another program made grow past 2 GiB while it was open
    // ends there: a signed 32-bit position addresses no further.
    if (file->kind == KIND_DISK) {
        int64_t position = file->position;
        if (static_cast<uint64_t>(position) + count > INT32_MAX)
            count = position >= INT32_MAX ? 0 : static_cast<uint16_t>(INT32_MAX - position);
    }
    uint8_t *to = static_cast<uint8_t *>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = read(file->fd, to + done, count - static_cast<size_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            file->position += done;
            return dos_fail_errno(DOP_READ);
        }
        if (n == 0) break;
        done += static_cast<int32_t>(n);
        if (file->kind == KIND_STREAM) break; // a device gives what it has
    }
    file->position += done;
    return done;
}

int32_t disk_write(int16_t handle, const void *buffer, uint16_t count) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (!dos_mode_writes(file->mode)) return dos_fail(DOSERR_ACCESS_DENIED);
    if (file->write_refusal) return refuse(file->write_refusal);
    if (file->kind == KIND_NUL) return count;
    if (file->kind == KIND_DISK) file->time_pending = false; // the close stamps the time now
    if (count == 0) {
        if (file->kind != KIND_DISK) return 0;
        if (ftruncate(file->fd, static_cast<off_t>(file->position)) != 0)
            return dos_fail_errno(DOP_WRITE);
        return 0;
    }
    // No file grows past what a signed 32-bit position addresses: the rest
    // does not fit, as on a full disk.
    size_t wanted = count;
    int64_t position = file->kind == KIND_DISK ? file->position : 0;
    if (static_cast<uint64_t>(position) + wanted > INT32_MAX)
        wanted = position >= INT32_MAX ? 0 : static_cast<size_t>(INT32_MAX - position);
    const uint8_t *from = static_cast<const uint8_t *>(buffer);
    size_t done = 0;
    while (done < wanted) {
        ssize_t n = write(file->fd, from + done, wanted - done);
        if (n < 0 && errno == EINTR) continue;
        // A full disk is no error to DOS: the count tells.
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) break;
        if (n < 0) {
            file->position += static_cast<int64_t>(done);
            return dos_fail_errno(DOP_WRITE);
        }
        done += static_cast<size_t>(n);
    }
    file->position += static_cast<int64_t>(done);
    return static_cast<int32_t>(done);
}

int32_t disk_seek(int16_t handle, int32_t offset, uint8_t origin) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (origin > DOS_SEEK_END) return dos_fail(1); // invalid function
    if (file->kind != KIND_DISK) return 0;
    off_t base = 0;
    if (origin == DOS_SEEK_CUR) {
        base = static_cast<off_t>(file->position);
    } else if (origin == DOS_SEEK_END) {
        struct stat st;
        base = fstat(file->fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) return dos_fail_errno(DOP_SEEK);
    // A position before the start, or beyond what the signed 32-bit answer
    // can tell from failure, is refused rather than wrapped.
    off_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return dos_fail(1);
    if (lseek(file->fd, target, SEEK_SET) < 0) return dos_fail_errno(DOP_SEEK);
    file->position = target;
    return static_cast<int32_t>(target);
}

int16_t disk_dup(int16_t handle) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    int16_t copy = free_handle();
    if (copy < 0) return static_cast<int16_t>(dos_fail(DOSERR_TOO_MANY_OPEN_FILES));
    handles[copy] = handles[handle];
    ++file->refs;
    return copy;
}

int16_t disk_commit(int16_t handle) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (file->kind != KIND_DISK) return 0;
    if (fsync(file->fd) != 0 && errno != EINVAL && errno != EROFS)
        return static_cast<int16_t>(dos_fail_errno(DOP_COMMIT));
    return 0;
}

int16_t disk_get_file_time(int16_t handle, uint16_t *time, uint16_t *date) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (file->time_pending) {
        *time = file->time;
        *date = file->date;
        return 0;
    }
    time_t when = ::time(nullptr); // a device is dated now
    if (file->kind == KIND_DISK) {
        struct stat st;
        if (fstat(file->fd, &st) != 0) return static_cast<int16_t>(dos_fail_errno(DOP_TIME));
        when = st.st_mtime;
    }
    dos_pack_time(when, time, date);
    return 0;
}

int16_t disk_set_file_time(int16_t handle, uint16_t time, uint16_t date) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (file->kind != KIND_DISK) return 0;
    if (file->write_refusal) return refuse(file->write_refusal);
    file->time_pending = true;
    file->time = time;
    file->date = date;
    return 0;
}

void close_own_compatibility_opens(const char *host_path) {
    struct stat named;
    if (!ready || stat(host_path, &named) != 0) return;
    for (int slot = 0; slot < DOS_MAX_HANDLES; ++slot) {
        OpenFile *file = &files[slot];
        struct stat st;
        if (file->kind != KIND_DISK || !dos_mode_compatible(file->mode) ||
            fstat(file->fd, &st) != 0 || st.st_dev != named.st_dev || st.st_ino != named.st_ino)
            continue;
        for (int h = 0; h < DOS_MAX_HANDLES; ++h)
            if (handles[h] == slot) handles[h] = -1;
        release_file(file);
    }
}

int16_t disk_copy_permissions(const char *from, int16_t handle) {
    OpenFile *file = file_of(handle);
    if (!file) return -1;
    if (file->kind != KIND_DISK) return 0;
    HostPath host;
    uint16_t error = dos_resolve(from, RESOLVE_EXISTING, &host);
    if (!error) error = host_copy_permissions(host.path, file->fd);
    return error ? static_cast<int16_t>(dos_fail(error)) : 0;
}

void platform_reset_files(void) {
    if (ready) {
        for (int h = 0; h < DOS_MAX_HANDLES; ++h) {
            if (handles[h] < 0) continue;
            OpenFile *file = &files[handles[h]];
            handles[h] = -1;
            if (--file->refs == 0) release_file(file);
        }
    }
    give_standard_handles();
    dos_error_reset();
    dos_dta_reset();
    dos_set_dry_run(false); // a fresh process writes to the disk
}
