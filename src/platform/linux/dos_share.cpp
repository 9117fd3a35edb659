// SPDX-License-Identifier: MIT
// DOS sharing modes between opens, as SHARE enforces them, kept as
// open-file-description locks on marker bytes far beyond any real data.
// docs/sharing.md describes the scheme; in short: every open holds shared
// locks on the markers of its access and of what it denies, and a new open
// is refused when another open holds a marker that conflicts with it.
// Markers are set before they are checked, so of two racing opens that
// conflict at least one sees the other (both may be refused, never both let
// in); a refused open lets go of its markers at once.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/dos_rules.h"
#include "platform/linux/dos_host.h"
#include "platform/seams.h"

namespace {

constexpr off_t MARKER_BASE = off_t(1) << 62;
// Opens in a sharing mode and compatibility-mode opens keep separate
// markers, because compatibility with compatibility is never a conflict.
constexpr off_t ACCESS_READ_SHARE = MARKER_BASE + 1;
constexpr off_t ACCESS_WRITE_SHARE = MARKER_BASE + 2;
constexpr off_t ACCESS_READ_COMPAT = MARKER_BASE + 3;
constexpr off_t ACCESS_WRITE_COMPAT = MARKER_BASE + 4;
constexpr off_t DENY_READ_SHARE = MARKER_BASE + 5;
constexpr off_t DENY_WRITE_SHARE = MARKER_BASE + 6;
constexpr off_t DENY_READ_COMPAT = MARKER_BASE + 7;
constexpr off_t DENY_WRITE_COMPAT = MARKER_BASE + 8;
constexpr off_t OPEN_SHARE = MARKER_BASE + 9; // held by every sharing-mode open
// Held by every guard, so that two deletes, renames or attribute changes of
// one file never stand at once: DOS makes each a single step.
constexpr off_t GUARD_HELD = MARKER_BASE + 10;
// A compatibility-mode open also holds the byte COMPAT_BY_PID + its process
// id, so a delete can tell its own compatibility opens from other processes'.
constexpr off_t COMPAT_BY_PID = MARKER_BASE + 0x1000;
constexpr off_t PID_SPAN = off_t(1) << 23; // above the largest pid_max Linux allows

enum LockAnswer { LOCK_DONE, LOCK_UNSUPPORTED, LOCK_FAILED };

int refused_lock_errno = 0; // the seam: every lock call fails with it
bool went_unguarded = false;

LockAnswer hold_marker(int fd, off_t at) {
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    if (refused_lock_errno != 0)
        errno = refused_lock_errno;
    else if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return LOCK_DONE;
    // A descriptor not open for reading, or a file system without OFD
    // locks: the open goes ahead unguarded, and the run is told.
    if (errno == EBADF || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS) {
        went_unguarded = true;
        return LOCK_UNSUPPORTED;
    }
    return LOCK_FAILED;
}

void drop_markers(int fd) {
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = MARKER_BASE;
    lock.l_len = 0; // to the end of every possible offset
    fcntl(fd, F_OFD_SETLK, &lock);
}

// Whether an open file description other than fd's holds a marker in the
// range: MARKER_FREE, MARKER_HELD, or MARKER_UNKNOWN when the question
// failed (errno tells), which must never pass for free.
enum MarkerAnswer { MARKER_FREE, MARKER_HELD, MARKER_UNKNOWN };

MarkerAnswer marker_state(int fd, off_t at, off_t length = 1) {
    if (length <= 0) return MARKER_FREE;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = length;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return MARKER_UNKNOWN;
    return lock.l_type != F_UNLCK ? MARKER_HELD : MARKER_FREE;
}

// The checks of one open or guard, asked in turn until a marker is held or
// the asking fails.
struct MarkerCheck {
    int fd;
    MarkerAnswer answer;
    int host_errno; // of the question that failed
};

// True once a marker asked about is held, or the asking failed.
bool marker_held(MarkerCheck *check, off_t at, off_t length = 1) {
    if (check->answer == MARKER_FREE) {
        check->answer = marker_state(check->fd, at, length);
        if (check->answer == MARKER_UNKNOWN) check->host_errno = errno;
    }
    return check->answer != MARKER_FREE;
}

// 0 when nothing stood in the way, else the DOS code: 32 for a marker held,
// the host's reason when a check could not be made.
uint16_t check_error(const MarkerCheck *check) {
    if (check->answer == MARKER_FREE) return 0;
    if (check->answer == MARKER_HELD) return DOSERR_SHARING_VIOLATION;
    return linux_error_from_errno(check->host_errno, DOP_OPEN);
}

// Takes the markers; 0, or the DOS error for a lock table that is full.
uint16_t hold_all(int fd, const off_t *markers, int count, bool *unsupported) {
    *unsupported = false;
    for (int i = 0; i < count; ++i) {
        LockAnswer answer = hold_marker(fd, markers[i]);
        if (answer == LOCK_DONE) continue;
        drop_markers(fd);
        if (answer == LOCK_UNSUPPORTED) {
            *unsupported = true;
            return 0;
        }
        return linux_error_from_errno(errno, DOP_OPEN);
    }
    return 0;
}

} // namespace

uint16_t share_acquire(int fd, uint8_t mode, bool file_read_only) {
    // What the open does and denies is DOS's rule; the markers only carry it.
    uint8_t access = dos_share_access(mode);
    uint8_t denies = dos_share_denies(mode, file_read_only);
    bool reads = access & DOS_SHARE_READ;
    bool writes = access & DOS_SHARE_WRITE;
    bool compat = dos_mode_compatible(mode);
    bool deny_read = denies & DOS_SHARE_READ;
    bool deny_write = denies & DOS_SHARE_WRITE;

    off_t markers[6];
    int count = 0;
    if (reads) markers[count++] = compat ? ACCESS_READ_COMPAT : ACCESS_READ_SHARE;
    if (writes) markers[count++] = compat ? ACCESS_WRITE_COMPAT : ACCESS_WRITE_SHARE;
    if (deny_read) markers[count++] = compat ? DENY_READ_COMPAT : DENY_READ_SHARE;
    if (deny_write) markers[count++] = compat ? DENY_WRITE_COMPAT : DENY_WRITE_SHARE;
    markers[count++] = compat ? COMPAT_BY_PID + getpid() : OPEN_SHARE;
    bool unsupported;
    uint16_t error = hold_all(fd, markers, count, &unsupported);
    if (error || unsupported) return error;

    // Another compatibility open never stands in a compatibility open's way.
    MarkerCheck check = {fd, MARKER_FREE, 0};
    bool conflict = (reads && marker_held(&check, DENY_READ_SHARE)) ||
                    (writes && marker_held(&check, DENY_WRITE_SHARE)) ||
                    (deny_read && marker_held(&check, ACCESS_READ_SHARE)) ||
                    (deny_write && marker_held(&check, ACCESS_WRITE_SHARE));
    if (!conflict && !compat) {
        conflict = (reads && marker_held(&check, DENY_READ_COMPAT)) ||
                   (writes && marker_held(&check, DENY_WRITE_COMPAT)) ||
                   (deny_read && marker_held(&check, ACCESS_READ_COMPAT)) ||
                   (deny_write && marker_held(&check, ACCESS_WRITE_COMPAT));
    }
    if (!conflict) return 0;
    drop_markers(fd);
    return check_error(&check);
}

uint16_t share_guard(const char *path, int *guard_fd) {
    *guard_fd = -1;
    // Only files are guarded; another entry is the operation's own to judge.
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : linux_error_from_errno(errno, DOP_OPEN);
    if (!S_ISREG(st.st_mode)) return 0;
    // A guard that cannot be taken (no descriptor left, no permission to
    // read the file) fails the operation: without it, another process's
    // open of the file would go unseen.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? uint16_t(DOSERR_FILE_NOT_FOUND)
                               : linux_error_from_errno(errno, DOP_OPEN);
    // Holding the deny markers turns away every new open meanwhile, and the
    // guard marker every other guard.
    const off_t markers[] = {DENY_READ_SHARE, DENY_WRITE_SHARE, GUARD_HELD};
    bool unsupported;
    uint16_t error = hold_all(fd, markers, 3, &unsupported);
    if (error || unsupported) {
        close(fd);
        return error;
    }
    // DOS lets it happen only when every open of the file is the caller's
    // own compatibility-mode open, and no other delete or rename of it is
    // under way: two guards of one file would each pass and then act on
    // the name, which the first may already have given to a new file.
    off_t own = COMPAT_BY_PID + getpid();
    MarkerCheck check = {fd, MARKER_FREE, 0};
    if (marker_held(&check, GUARD_HELD) || marker_held(&check, OPEN_SHARE) ||
        marker_held(&check, COMPAT_BY_PID, own - COMPAT_BY_PID) ||
        marker_held(&check, own + 1, COMPAT_BY_PID + PID_SPAN - own - 1)) {
        close(fd);
        return check_error(&check);
    }
    // The markers guard the file opened; the caller acts on the name. Until
    // now another process could have moved that file away and made a new
    // one of the name, which nothing here covers. From here on the name
    // stays: moving the guarded file needs a guard of its own, and no
    // rename replaces an existing entry.
    struct stat named;
    if (fstat(fd, &st) != 0 || lstat(path, &named) != 0 || st.st_dev != named.st_dev ||
        st.st_ino != named.st_ino) {
        close(fd);
        return DOSERR_SHARING_VIOLATION;
    }
    *guard_fd = fd;
    return 0;
}

void share_remove_made(int fd, const char *path) {
    // Compared and removed under a guard, so that the name cannot pass to
    // another process's new file between the look and the unlink. A file
    // the guard cannot be had for is left: an empty file is the lesser harm.
    drop_markers(fd);
    int guard;
    if (share_guard(path, &guard) != 0 || guard < 0) return;
    struct stat made, guarded;
    if (fstat(fd, &made) == 0 && fstat(guard, &guarded) == 0 && made.st_dev == guarded.st_dev &&
        made.st_ino == guarded.st_ino)
        unlink(path);
    share_release(guard);
}

void share_release(int guard_fd) {
    if (guard_fd >= 0) close(guard_fd);
}

bool dos_sharing_unguarded(void) {
    return went_unguarded;
}

void platform_refuse_share_locks(int host_errno) {
    refused_lock_errno = host_errno;
    went_unguarded = false;
}
