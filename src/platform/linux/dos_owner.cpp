// SPDX-License-Identifier: MIT
// The owner, group, permission bits and access ACL of a file, copied onto
// the copy that replaces it, so that the account a host runs as keeps its
// file when a pack runs as root (whose new files are root's, with root's
// umask) or under another account.
//
// The ACL is copied as the extended attribute the kernel keeps it in,
// system.posix_acl_access, which needs no library. The owner write bit is
// the read-only attribute's (dos_attr.cpp), so it stays the copy's own.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/linux/dos_host.h"

namespace {

constexpr const char *ACL_NAME = "system.posix_acl_access";

// The ACL of the file at path (a malloc'd copy, *size bytes), or null with
// *size 0 when it has none. 0, or a DOS error code.
uint16_t read_acl(const char *path, char **acl, size_t *size) {
    *acl = nullptr;
    *size = 0;
    for (;;) {
        ssize_t wanted = getxattr(path, ACL_NAME, nullptr, 0);
        if (wanted < 0)
            return errno == ENODATA || errno == ENOTSUP ? 0
                                                        : linux_error_from_errno(errno, DOP_ATTR);
        char *room = static_cast<char *>(malloc(static_cast<size_t>(wanted) + 1));
        if (!room) return DOSERR_INSUFFICIENT_MEMORY;
        ssize_t got = getxattr(path, ACL_NAME, room, static_cast<size_t>(wanted) + 1);
        if (got >= 0) {
            *acl = room;
            *size = static_cast<size_t>(got);
            return 0;
        }
        free(room);
        if (errno != ERANGE) return linux_error_from_errno(errno, DOP_ATTR); // ERANGE: it grew
    }
}

// True when fd's file has exactly the ACL given (null: none).
bool has_acl(int fd, const char *acl, size_t size) {
    char room[4096];
    ssize_t got = fgetxattr(fd, ACL_NAME, room, sizeof room);
    if (got < 0) return !acl && (errno == ENODATA || errno == ENOTSUP);
    return acl && static_cast<size_t>(got) == size && memcmp(room, acl, size) == 0;
}

// The group a new file of directory takes: the directory's when it is
// set-group-id, else the effective group.
gid_t new_file_group(const char *directory) {
    struct stat st;
    if (stat(directory, &st) == 0 && (st.st_mode & S_ISGID)) return st.st_gid;
    return getegid();
}

bool in_my_groups(gid_t group) {
    if (group == getegid()) return true;
    gid_t groups[256];
    int count = getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] == group) return true;
    return false;
}

} // namespace

uint16_t host_copy_permissions(const char *from_path, int fd) {
    struct stat source, copy;
    if (stat(from_path, &source) != 0 || fstat(fd, &copy) != 0)
        return linux_error_from_errno(errno, DOP_ATTR);
    // Owner and group first: a change of them clears the set-id bits, which
    // the mode then gives back. A refusal that changes nothing is no fault.
    if ((source.st_uid != copy.st_uid || source.st_gid != copy.st_gid) &&
        fchown(fd, source.st_uid, source.st_gid) != 0)
        return linux_error_from_errno(errno, DOP_SET_ATTR);
    char *acl;
    size_t acl_size;
    uint16_t error = read_acl(from_path, &acl, &acl_size);
    if (error) return error;
    // The ACL before the mode: setting it sets the mode's bits from it, and
    // the mode then puts the copy's own owner write bit back.
    if (!has_acl(fd, acl, acl_size)) {
        int done = acl ? fsetxattr(fd, ACL_NAME, acl, acl_size, 0) : fremovexattr(fd, ACL_NAME);
        if (done != 0 && !(!acl && (errno == ENODATA || errno == ENOTSUP)))
            error = linux_error_from_errno(errno, DOP_SET_ATTR);
    }
    free(acl);
    if (error) return error;
    mode_t mode = (source.st_mode & 07777 & ~S_IWUSR) | (copy.st_mode & S_IWUSR);
    if (fchmod(fd, mode) != 0) {
        int saved = errno;
        struct stat now;
        if (fstat(fd, &now) != 0 || (now.st_mode & 07777) != mode)
            return linux_error_from_errno(saved, DOP_SET_ATTR);
    }
    return 0;
}

uint16_t disk_may_copy_permissions(const char *from) {
    HostPath host;
    uint16_t error = hosted_resolve(from, RESOLVE_EXISTING, &host);
    if (error) return error;
    struct stat source;
    if (stat(host.path, &source) != 0) return linux_error_from_errno(errno, DOP_ATTR);
    uid_t user = geteuid();
    if (user == 0) return 0;
    // The copy would be this user's, in from's directory; only root gives a
    // file away, and only a member a group.
    char directory[HOST_PATH_MAX];
    memcpy(directory, host.path, sizeof directory);
    char *slash = strrchr(directory, '/');
    if (slash == directory)
        slash[1] = '\0';
    else if (slash)
        *slash = '\0';
    else
        strcpy(directory, ".");
    gid_t group = new_file_group(directory);
    if (source.st_uid != user || (source.st_gid != group && !in_my_groups(source.st_gid)))
        return DOSERR_ACCESS_DENIED;
    return 0;
}
