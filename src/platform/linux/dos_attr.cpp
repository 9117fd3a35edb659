// SPDX-License-Identifier: MIT
// DOS file attributes and packed dates on Linux, and the get and set
// attributes services.
//
// Read-only is the owner write bit of the mode, so Linux tools see it too.
// Hidden, system and archive live in the extended attribute user.DOSATTRIB as
// the text "0x" and the attribute byte in hex (the form file servers use);
// a file without it has none of them. Where the file system keeps no user
// extended attributes, those three bits are dropped and read back as clear.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_rules.h"
#include "platform/linux/dos_host.h"

namespace {

constexpr const char *ATTR_NAME = "user.DOSATTRIB";
constexpr uint8_t EXTRA_BITS = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;

// Hidden, system and archive of path into *bits. 0, or the DOS code when
// the attribute could not be read; none kept (or no room for them on this
// file system, or a value too long to be one) is no bits.
uint16_t read_extra(const char *path, uint8_t *bits) {
    *bits = 0;
    char text[32];
    ssize_t n = getxattr(path, ATTR_NAME, text, sizeof text - 1);
    if (n < 0) {
        if (errno == ENODATA || errno == ENOTSUP || errno == ERANGE) return 0;
        return linux_error_from_errno(errno, DOP_ATTR);
    }
    text[n] = '\0';
    *bits = static_cast<uint8_t>(strtoul(text, nullptr, 16) & EXTRA_BITS);
    return 0;
}

} // namespace

uint16_t attr_of(const char *path, uint8_t *attributes) {
    struct stat st;
    if (stat(path, &st) != 0) return linux_error_from_errno(errno, DOP_ATTR);
    uint8_t bits;
    uint16_t error = read_extra(path, &bits);
    if (error) return error;
    *attributes = static_cast<uint8_t>(bits | host_attributes(st.st_mode));
    return 0;
}

uint8_t host_attributes(mode_t mode) {
    return static_cast<uint8_t>((S_ISDIR(mode) ? DOS_ATTR_DIRECTORY : 0) |
                                (mode & S_IWUSR ? 0 : DOS_ATTR_READONLY));
}

uint16_t attr_store_extra(const char *path, uint8_t attributes) {
    uint8_t extra = attributes & EXTRA_BITS;
    if (!extra) {
        // Absent means none; an attribute not there is not removed, which
        // a file the user may not write would refuse.
        if (getxattr(path, ATTR_NAME, nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP))
            return 0;
        if (removexattr(path, ATTR_NAME) == 0 || errno == ENODATA || errno == ENOTSUP) return 0;
        return linux_error_from_errno(errno, DOP_SET_ATTR);
    }
    char text[8];
    int n = snprintf(text, sizeof text, "0x%x", attributes & DOS_SETTABLE_ATTRIBUTES);
    // ENOTSUP: the file system cannot keep them; read-only still works.
    if (setxattr(path, ATTR_NAME, text, static_cast<size_t>(n), 0) == 0 || errno == ENOTSUP)
        return 0;
    return linux_error_from_errno(errno, DOP_SET_ATTR);
}

void linux_pack_time(time_t when, uint16_t *time, uint16_t *date) {
    struct tm local;
    if (!localtime_r(&when, &local) || local.tm_year < 80) {
        *time = 0; // DOS cannot date a file before 1980
        *date = (1 << 5) | 1;
        return;
    }
    if (local.tm_year > 80 + 127) {
        *time = (23 << 11) | (59 << 5) | 29;
        *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    *time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    *date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                  local.tm_mday);
}

time_t linux_unpack_time(uint16_t time, uint16_t date) {
    struct tm local;
    memset(&local, 0, sizeof local);
    local.tm_year = 80 + (date >> 9);
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    local.tm_isdst = -1;
    return mktime(&local);
}

uint16_t host_attributes_of(const HostPath *host, uint8_t *attributes) {
    return attr_of(host->path, attributes);
}

uint16_t host_set_attributes(const HostPath *host, uint16_t attributes) {
    struct stat st;
    if (stat(host->path, &st) != 0) return linux_error_from_errno(errno, DOP_ATTR);
    int guard;
    uint16_t error = share_guard(host->path, &guard);
    if (error) return error;
    close_own_compatibility_opens(host->path);
    bool read_only = (attributes & DOS_ATTR_READONLY) != 0;
    mode_t mode = st.st_mode & 07777;
    mode = read_only ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    // A user's extended attribute is written only while the file may be
    // written: the bits go before the mode makes it read-only, after the
    // mode makes it writable.
    if (read_only) error = attr_store_extra(host->path, static_cast<uint8_t>(attributes));
    if (!error && mode != (st.st_mode & 07777) && chmod(host->path, mode) != 0)
        error = linux_error_from_errno(errno, DOP_SET_ATTR);
    if (!error && !read_only)
        error = attr_store_extra(host->path, static_cast<uint8_t>(attributes));
    share_release(guard);
    return error;
}
