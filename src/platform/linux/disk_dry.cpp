// SPDX-License-Identifier: MIT
// What the dry run's overlay asks of the Linux disk: the key of a name,
// whether a change would be allowed (its memory: hosted/dry_store.cpp).
//
// "Would be allowed" is asked of the kernel with the program's effective
// user, as the real call would be judged: a directory the user may not
// write, a sticky directory, a read-only mount, another mount. Root passes
// where the kernel lets root pass, as in a real run.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/disk.h"
#include "platform/linux/dos_host.h"

namespace {

// The key of a Linux path: its directory's real path and its name.
uint16_t key_of(const char *host_path, char *key) {
    const char *slash = strrchr(host_path, '/');
    const char *name = slash ? slash + 1 : host_path;
    char directory[HOST_PATH_MAX];
    bool whole = !slash || strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
    if (whole) {
        snprintf(directory, sizeof directory, "%s", host_path);
    } else if (slash == host_path) {
        strcpy(directory, "/");
    } else {
        snprintf(directory, sizeof directory, "%.*s", static_cast<int>(slash - host_path),
                 host_path);
    }
    // A directory not there yet is keyed as written; one that could not
    // be looked up has no key.
    char real[PATH_MAX];
    if (!realpath(directory, real)) {
        if (errno != ENOENT && errno != ENOTDIR) return linux_error_from_errno(errno, DOP_LOOKUP);
        snprintf(real, sizeof real, "%s", directory);
    }
    int n = whole ? snprintf(key, DISK_KEY_MAX, "%s", real)
                  : snprintf(key, DISK_KEY_MAX, "%s/%s", strcmp(real, "/") ? real : "", name);
    return n < DISK_KEY_MAX ? 0 : DOSERR_PATH_NOT_FOUND;
}

// The directory that holds the entry at host_path.
void parent_of(const char *host_path, char *parent) {
    const char *slash = strrchr(host_path, '/');
    if (!slash) {
        strcpy(parent, ".");
    } else if (slash == host_path) {
        strcpy(parent, "/");
    } else {
        snprintf(parent, HOST_PATH_MAX, "%.*s", static_cast<int>(slash - host_path), host_path);
    }
}

// Whether the user may add or remove entries of the directory holding
// host_path. 0, or the DOS code of the refusal.
uint16_t directory_writable(const char *host_path, DosOp op) {
    char parent[HOST_PATH_MAX];
    parent_of(host_path, parent);
    if (faccessat(AT_FDCWD, parent, W_OK | X_OK, AT_EACCESS) != 0)
        return linux_error_from_errno(errno, op);
    return 0;
}

// A sticky directory lets only the owner of an entry (or of the directory)
// remove or rename it.
uint16_t sticky_allows(const char *host_path) {
    char parent[HOST_PATH_MAX];
    parent_of(host_path, parent);
    struct stat directory, entry;
    if (stat(parent, &directory) != 0) return linux_error_from_errno(errno, DOP_LOOKUP);
    if (!(directory.st_mode & S_ISVTX)) return 0;
    // An entry only the overlay has is the run's own.
    if (lstat(host_path, &entry) != 0)
        return errno == ENOENT ? 0 : linux_error_from_errno(errno, DOP_LOOKUP);
    uid_t user = geteuid();
    if (user == 0 || user == entry.st_uid || user == directory.st_uid) return 0;
    return DOSERR_ACCESS_DENIED;
}

} // namespace

uint16_t host_key_of(const HostPath *host, char *key) {
    return key_of(host->path, key);
}

uint16_t host_directory_key(const HostPath *host, char *key) {
    char real[PATH_MAX];
    if (!realpath(host->path[0] ? host->path : "/", real))
        return linux_error_from_errno(errno, DOP_LOOKUP);
    int n = snprintf(key, DISK_KEY_MAX, "%s", strcmp(real, "/") ? real : "");
    return n < DISK_KEY_MAX ? 0 : DOSERR_PATH_NOT_FOUND;
}

uint16_t disk_may_create(const char *path) {
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_CREATE, &host);
    return error ? error : directory_writable(host.path, DOP_CREATE);
}

uint16_t disk_may_delete(const char *path) {
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_CREATE, &host);
    if (!error) error = directory_writable(host.path, DOP_DELETE);
    return error ? error : sticky_allows(host.path);
}

uint16_t disk_may_rename(const char *from, const char *to, bool disk_source) {
    HostPath source, target;
    // The source may be a file only the overlay has: then its directory tells.
    uint16_t error = hosted_resolve(from, RESOLVE_CREATE, &source);
    if (!error) error = hosted_resolve(to, RESOLVE_CREATE, &target);
    if (!error) error = directory_writable(source.path, DOP_RENAME);
    if (!error) error = directory_writable(target.path, DOP_RENAME);
    if (!error) error = sticky_allows(source.path);
    if (error) return error;
    // A rename cannot move an entry to another file system.
    char source_parent[HOST_PATH_MAX], target_parent[HOST_PATH_MAX];
    parent_of(source.path, source_parent);
    parent_of(target.path, target_parent);
    struct stat entry, directory;
    if (lstat(source.path, &entry) != 0) {
        if (errno != ENOENT || stat(source_parent, &entry) != 0)
            return linux_error_from_errno(errno, DOP_LOOKUP);
    } else if (disk_source && S_ISREG(entry.st_mode) && entry.st_nlink > 1) { // as disk_rename
        hosted_note_refusal(DOS_REFUSAL_HARD_LINKS);
        return DOSERR_ACCESS_DENIED;
    }
    if (stat(target_parent, &directory) != 0) return linux_error_from_errno(errno, DOP_LOOKUP);
    return entry.st_dev != directory.st_dev ? DOSERR_NOT_SAME_DEVICE : 0;
}

uint16_t disk_may_set_attributes(const char *path, uint16_t attributes) {
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_EXISTING, &host);
    if (error) return error;
    struct stat st;
    if (stat(host.path, &st) != 0) return linux_error_from_errno(errno, DOP_ATTR);
    // The read-only bit is the mode's; the other bits never fail a real call.
    bool read_only = !(st.st_mode & S_IWUSR);
    if (read_only == ((attributes & DOS_ATTR_READONLY) != 0)) return 0;
    uid_t user = geteuid();
    if (user != 0 && user != st.st_uid) return DOSERR_ACCESS_DENIED;
    struct statvfs fs;
    if (statvfs(host.path, &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return linux_error_from_errno(EROFS, DOP_ATTR);
    return 0;
}

bool host_same_volume(const HostPath *source, const HostPath *target) {
    // A directory of the root is "" here.
    struct stat a, b;
    const char *source_dir = source->path[0] ? source->path : "/";
    const char *target_dir = target->path[0] ? target->path : "/";
    return stat(source_dir, &a) != 0 || stat(target_dir, &b) != 0 || a.st_dev == b.st_dev;
}

uint16_t host_sharing_allows_change(const HostPath *host) {
    int guard;
    uint16_t error = share_guard(host->path, &guard);
    share_release(guard);
    return error;
}
