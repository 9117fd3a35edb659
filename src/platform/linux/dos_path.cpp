// SPDX-License-Identifier: MIT
// What the walk of a DOS path (hosted/dos_walk.cpp) asks of the Linux tree:
// where a path starts, drive letters mapped through dos_map_drive or
// KSTPACK_DRIVE_X, and a case-insensitive match of every name.
//
// A component matches the directory entries whose names equal it when ASCII
// letters are folded to upper case, as DOS folds names. When several entries
// match (FILE.TXT and file.txt), the one spelt exactly as given wins, else
// the first in byte order, so the choice never depends on directory order.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/dos_system.h"
#include "platform/linux/dos_host.h"
#include "platform/linux/host.h"

namespace {

// Appends "/" and name to the path of out. False when it does not fit.
bool append_component(HostPath *out, size_t *used, const char *name, size_t length) {
    if (*used + 1 + length >= sizeof out->path) return false;
    out->path[(*used)++] = '/';
    memcpy(out->path + *used, name, length);
    *used += length;
    out->path[*used] = '\0';
    return true;
}

// Finds the entry of directory that matches the component. 0 with its name in
// found and its type (DT_..., DT_UNKNOWN where the directory does not tell),
// ENOENT when none matches, or the errno of reading the directory.
int find_entry(const char *directory, const char *component, size_t length, char *found,
               size_t found_size, unsigned char *type) {
    // The exact spelling wins whenever it exists, so it is tried without
    // reading the directory.
    char exact[HOST_PATH_MAX];
    struct stat st;
    if (length < found_size &&
        snprintf(exact, sizeof exact, "%s/%.*s", directory, static_cast<int>(length), component) <
            int(sizeof exact) &&
        lstat(exact, &st) == 0) {
        memcpy(found, component, length);
        found[length] = '\0';
        *type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        return 0;
    }
    DIR *dir = opendir(*directory ? directory : "/");
    if (!dir) return errno;
    bool have = false;
    while (struct dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if (!linux_name_equal(name, component, length)) continue;
        bool exact_name = memcmp(name, component, length) == 0; // spelt exactly as asked
        if (exact_name || !have || strcmp(name, found) < 0) {
            snprintf(found, found_size, "%s", name);
            have = true;
            *type = entry->d_type;
        }
        if (exact_name) break;
    }
    closedir(dir);
    return have ? 0 : ENOENT;
}

// value made absolute from cwd (null when there is none: value as it
// is), or null without memory; the caller frees it.
char *absolute_from(const char *cwd, const char *value) {
    size_t length = strlen(value);
    if (value[0] == '/' || !cwd) return strdup(value);
    size_t cwd_length = strlen(cwd);
    char *joined = static_cast<char *>(malloc(cwd_length + 1 + length + 1));
    if (!joined) return nullptr;
    memcpy(joined, cwd, cwd_length);
    joined[cwd_length] = '/';
    memcpy(joined + cwd_length + 1, value, length + 1);
    return joined;
}

constexpr long ROOT_OUTSIDE = -1;
constexpr long ROOT_UNKNOWN = -2; // the drive's directory could not be looked up; errno tells

// How much of cwd (a real path) is the real path of a drive's directory, or
// ROOT_OUTSIDE when cwd lies outside it.
long root_part_of(const char *cwd, const char *root, size_t root_length) {
    char given[HOST_PATH_MAX];
    char real[PATH_MAX];
    if (root_length >= sizeof given) return -1;
    memcpy(given, root, root_length);
    given[root_length] = '\0';
    if (!realpath(root_length ? given : "/", real)) {
        // A directory that is not there, or that cannot be reached, holds
        // no current directory; no memory or a failing disk tells nothing.
        bool unreachable = errno == ENOENT || errno == ENOTDIR || errno == EACCES ||
                           errno == ELOOP || errno == ENAMETOOLONG;
        return unreachable ? ROOT_OUTSIDE : ROOT_UNKNOWN;
    }
    size_t n = strlen(real);
    if (n == 1) n = 0; // the drive is "/" itself
    if (strncmp(cwd, real, n) != 0 || (cwd[n] != '/' && cwd[n] != '\0')) return -1;
    return static_cast<long>(n);
}

// The current drive: the mapped drive whose directory holds the current
// directory, the deepest of several; 0 when none does. *error is the DOS
// code when a drive's directory could not be looked up, which leaves the
// answer unknown.
char current_drive(const char *cwd, long *root_part, uint16_t *error) {
    char drive = 0;
    *error = 0;
    for (char d = 'A'; d <= 'Z'; ++d) {
        size_t length;
        const char *root = hosted_drive_root_trimmed(d, &length);
        long part = root ? root_part_of(cwd, root, length) : ROOT_OUTSIDE;
        if (part == ROOT_UNKNOWN && !*error) *error = linux_error_from_errno(errno, DOP_LOOKUP);
        if (part >= 0 && (!drive || part > *root_part)) {
            drive = d;
            *root_part = part;
        }
    }
    return drive;
}

bool set_path(HostPath *out, size_t *used, const char *from, size_t length) {
    if (length >= sizeof out->path) return false;
    memcpy(out->path, from, length);
    out->path[length] = '\0';
    *used = length;
    return true;
}

// The Linux directory a parsed path starts from, in out. On a drive, a
// rooted path starts at the drive's directory, and another at the current
// directory when that lies on the drive, else at the drive's directory;
// ".." climbs no higher than the drive's directory. A path without a drive
// is on the current drive; only when the current directory lies on no mapped
// drive does it start at the Linux root (rooted) or the current directory,
// and climb as Linux does. 0, or a DOS error code.
uint16_t start_of(const DosPath *parsed, HostPath *out, size_t *used) {
    char cwd[HOST_PATH_MAX];
    bool have_cwd = getcwd(cwd, sizeof cwd) != nullptr;
    long root_part = -1; // of cwd, when cwd lies on the path's drive
    char drive = parsed->drive;
    size_t root_length = 0;
    const char *root = nullptr;
    if (drive) {
        root = hosted_drive_root_trimmed(drive, &root_length);
        // MS-DOS 4.00 answers "path not found" for a path on a drive that
        // is not there, whatever the service (tools/dos/error_probe.cpp).
        if (!root) return DOSERR_PATH_NOT_FOUND;
        if (have_cwd && !parsed->rooted) {
            root_part = root_part_of(cwd, root, root_length);
            if (root_part == ROOT_UNKNOWN) return linux_error_from_errno(errno, DOP_LOOKUP);
        }
    } else if (have_cwd) {
        uint16_t error;
        drive = current_drive(cwd, &root_part, &error);
        if (error) return error;
        if (drive) root = hosted_drive_root_trimmed(drive, &root_length);
    }
    out->drive = drive;

    if (!drive) {
        if (!set_path(out, used, parsed->rooted ? "" : ".", parsed->rooted ? 0 : 1))
            return DOSERR_PATH_NOT_FOUND;
        for (int i = 0; i < parsed->climbs; ++i)
            if (!append_component(out, used, "..", 2)) return DOSERR_PATH_NOT_FOUND;
        return 0;
    }
    if (parsed->rooted || root_part < 0)
        return set_path(out, used, root, root_length) ? 0 : DOSERR_PATH_NOT_FOUND;
    size_t length = strlen(cwd);
    for (int i = 0; i < parsed->climbs && length > static_cast<size_t>(root_part); ++i)
        while (length > static_cast<size_t>(root_part) && cwd[--length] != '/') {
        }
    return set_path(out, used, cwd, length) ? 0 : DOSERR_PATH_NOT_FOUND;
}

// Whether the run trusts an account with the layout: its own, or root.
bool trusted_account(uid_t uid) {
    return uid == 0 || uid == geteuid();
}

} // namespace

HostChar *host_absolute_copy(const char *value) {
    char cwd[HOST_PATH_MAX];
    return absolute_from(getcwd(cwd, sizeof cwd), value);
}

const HostChar *host_name_now(const char *value) {
    return value;
}

uint16_t host_mapping_root(const char *directory, HostChar **root) {
    // Made absolute now, so that a later change of directory keeps it.
    *root = realpath(directory, nullptr);
    struct stat st;
    uint16_t error = 0;
    if (!*root || stat(*root, &st) != 0)
        error = linux_error_from_errno(errno, DOP_LOOKUP);
    else if (!S_ISDIR(st.st_mode))
        error = DOSERR_PATH_NOT_FOUND;
    if (error) {
        free(*root);
        *root = nullptr;
    }
    return error;
}

bool host_drive_own(char) {
    // Linux has no drives of its own: every drive is a mapped directory.
    return false;
}

bool linux_name_equal(const char *name, const char *component, size_t component_length) {
    if (strlen(name) != component_length) return false;
    for (size_t i = 0; i < component_length; ++i)
        if (dos_upper(name[i]) != dos_upper(component[i])) return false;
    return true;
}

char drive_holding(const char *linux_path, char *below, size_t room) {
    char real[PATH_MAX];
    const char *path = realpath(linux_path, real) ? real : linux_path;
    long root_part = -1;
    uint16_t unknown; // a drive that cannot be told holds nothing here
    char drive = path[0] == '/' ? current_drive(path, &root_part, &unknown) : 0;
    if (drive) snprintf(below, room, "%s", path + root_part);
    return drive;
}

uint16_t host_walk_start(const DosPath *parsed, HostPath *out, size_t *used) {
    return start_of(parsed, out, used);
}

uint16_t host_walk_name_refused(const char *, size_t) {
    return 0;
}

uint16_t host_walk_lookup(HostPath *out, size_t *used, const char *name, size_t length,
                          WalkEntry *entry) {
    char found[256];
    unsigned char type = DT_UNKNOWN;
    int error = find_entry(out->path, name, length, found, sizeof found, &type);
    if (error == ENOENT) return HOST_WALK_MISSING;
    if (error) return linux_error_from_errno(error, DOP_LOOKUP);
    if (!append_component(out, used, found, strlen(found))) return DOSERR_PATH_NOT_FOUND;
    struct stat st;
    if (type == DT_UNKNOWN && lstat(out->path, &st) == 0)
        type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    entry->link = type == DT_LNK;
    entry->directory =
        type == DT_DIR || (entry->link && stat(out->path, &st) == 0 && S_ISDIR(st.st_mode));
    return 0;
}

void host_walk_link_facts(const HostPath *out, size_t parent_length, LinkFacts *facts) {
    struct stat link;
    if (lstat(out->path, &link) != 0 || !S_ISLNK(link.st_mode)) return; // no link now
    // Where it leads, every link on the way followed; a link that leads
    // nowhere, or where the run cannot look, counts as leading out.
    char real[PATH_MAX];
    size_t root_length;
    const char *root = out->drive ? hosted_drive_root_trimmed(out->drive, &root_length) : nullptr;
    facts->leads_out =
        !root || !realpath(out->path, real) || root_part_of(real, root, root_length) < 0;
    facts->link_trusted = trusted_account(link.st_uid);
    // The directory holding it: the owner's, and no one else may rename
    // entries in it (write without the sticky bit, but for root's group).
    char holder_path[HOST_PATH_MAX];
    memcpy(holder_path, out->path, parent_length);
    holder_path[parent_length] = '\0';
    struct stat holder;
    if (stat(parent_length ? holder_path : "/", &holder) == 0) {
        bool group_writes = (holder.st_mode & S_IWGRP) && holder.st_gid != 0;
        bool others_rename =
            !(holder.st_mode & S_ISVTX) && (group_writes || holder.st_mode & S_IWOTH);
        facts->holder_trusted = trusted_account(holder.st_uid) && !others_rename;
    }
}

bool host_walk_append(HostPath *out, size_t *used, const char *name, size_t length) {
    return append_component(out, used, name, length);
}

bool host_walk_append_kept(const HostPath *kept, HostPath *out, size_t *used, const char *name,
                           size_t length) {
    const char *slash = kept ? strrchr(kept->path, '/') : nullptr;
    if (!slash) return false;
    size_t directory = static_cast<size_t>(slash - kept->path);
    if (directory != *used || memcmp(kept->path, out->path, directory) != 0 ||
        !linux_name_equal(slash + 1, name, length))
        return false;
    return append_component(out, used, slash + 1, length);
}

void host_walk_end(HostPath *, size_t, WalkEnd) {}

void dos_host_directory_name(const char *dos_directory, char *room, uint16_t size) {
    room[0] = '\0';
    if (!dos_directory || !*dos_directory) {
        if (!getcwd(room, size)) room[0] = '\0';
        return;
    }
    // Resolved as the search looked: on its drive, or in the Linux tree.
    static HostPath host;
    if (hosted_resolve(dos_directory, RESOLVE_DIRECTORY, &host) == 0) {
        snprintf(room, size, "%s", host.path);
        return;
    }
    // A directory that is not there: a path of the Linux tree keeps its
    // slashes; one on a drive stays a DOS path.
    snprintf(room, size, "%s", dos_directory);
    if (!dos_path_drive(dos_directory))
        for (char *c = room; *c; ++c)
            if (*c == '\\') *c = '/';
}
