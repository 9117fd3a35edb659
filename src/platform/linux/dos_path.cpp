// DOS path strings mapped onto the Linux tree: drive letters through
// dos_map_drive or KSTPACK_DRIVE_X, both separators, "." and "..", and a case-insensitive
// match of every component. This is the only place a DOS path is resolved.
//
// A component matches the directory entries whose names equal it when ASCII
// letters are folded to upper case, as DOS folds names. When several entries
// match (FILE.TXT and file.txt), the one spelt exactly as given wins, else
// the first in byte order, so the choice never depends on directory order.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/dos_system.h"
#include "platform/linux/dos_host.h"

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool has_wildcard(const char *component, size_t length) {
    return memchr(component, '?', length) || memchr(component, '*', length);
}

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
// found, ENOENT when none matches, or the errno of reading the directory.
int find_entry(const char *directory, const char *component, size_t length, char *found,
               size_t found_size) {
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
        return 0;
    }
    DIR *dir = opendir(*directory ? directory : "/");
    if (!dir) return errno;
    bool have = false;
    while (struct dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if (!dos_name_equal(name, component, length)) continue;
        if (memcmp(name, component, length) == 0) { // spelt exactly as asked
            snprintf(found, found_size, "%s", name);
            have = true;
            break;
        }
        if (!have || strcmp(name, found) < 0) {
            snprintf(found, found_size, "%s", name);
            have = true;
        }
    }
    closedir(dir);
    return have ? 0 : ENOENT;
}

// Drives the program mapped itself (dos_map_drive), which the environment's
// KSTPACK_DRIVE_X does not override: a real path, or null for an absent drive.
bool program_mapped[26];
char *program_roots[26];

// The Linux directory a path on a drive starts from. A drive's current
// directory is the Linux current directory when that lies inside the drive's
// directory, else the drive's root. 0, or a DOS error code.
uint16_t drive_base(char drive, bool rooted, HostPath *out, size_t *used, bool *may_climb) {
    const char *root = linux_drive_root(drive);
    if (!root || !*root)
        return DOSERR_INVALID_DRIVE; // as DOS answers for a drive that is not there
    size_t length = strlen(root);
    while (length > 0 && root[length - 1] == '/')
        --length;
    if (length >= sizeof out->path) return DOSERR_PATH_NOT_FOUND;
    *may_climb = false;
    if (!rooted) {
        char cwd[HOST_PATH_MAX];
        char real_root[HOST_PATH_MAX];
        if (getcwd(cwd, sizeof cwd) && realpath(length ? root : "/", real_root)) {
            size_t n = strlen(real_root);
            if (n == 1) n = 0; // the drive is "/" itself
            if (strncmp(cwd, real_root, n) == 0 && (cwd[n] == '/' || cwd[n] == '\0')) {
                strcpy(out->path, ".");
                *used = 1;
                *may_climb = cwd[n] == '/'; // ".." may go up as far as the drive's root
                return 0;
            }
        }
    }
    memcpy(out->path, root, length);
    out->path[length] = '\0';
    *used = length;
    return 0;
}

} // namespace

const char *linux_drive_root(char drive) {
    if (program_mapped[drive - 'A']) return program_roots[drive - 'A'];
    char variable[] = "KSTPACK_DRIVE_X";
    variable[sizeof variable - 2] = drive;
    return getenv(variable);
}

uint16_t dos_map_drive(char drive, const char *directory) {
    drive = dos_upper(drive);
    if (drive < 'A' || drive > 'Z') return DOSERR_INVALID_DRIVE;
    char *root = nullptr;
    if (directory) {
        // Made absolute now, so that a later change of directory keeps it.
        root = realpath(directory, nullptr);
        struct stat st;
        if (!root || stat(root, &st) != 0 || !S_ISDIR(st.st_mode)) {
            uint16_t error =
                !root && errno == EACCES ? DOSERR_ACCESS_DENIED : DOSERR_PATH_NOT_FOUND;
            free(root);
            return error;
        }
    }
    free(program_roots[drive - 'A']);
    program_roots[drive - 'A'] = root;
    program_mapped[drive - 'A'] = true;
    return 0;
}

char dos_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool dos_name_equal(const char *name, const char *component, size_t component_length) {
    if (strlen(name) != component_length) return false;
    for (size_t i = 0; i < component_length; ++i)
        if (dos_upper(name[i]) != dos_upper(component[i])) return false;
    return true;
}

uint16_t dos_resolve(const char *dos_path, ResolveMode mode, HostPath *out) {
    out->path[0] = '\0';
    out->exists = false;
    out->last = nullptr;
    out->drive = 0;
    size_t total = strlen(dos_path);
    if (total == 0 || total > DOS_PATH_MAX) return DOSERR_PATH_NOT_FOUND;

    const char *p = dos_path;
    size_t used = 0;
    bool may_climb = true; // ".." above the start goes on up the Linux tree
    if (p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        out->drive = dos_upper(p[0]);
        p += 2;
        uint16_t error = drive_base(out->drive, is_separator(*p), out, &used, &may_climb);
        if (error) return error;
    } else if (is_separator(*p)) {
        may_climb = false;
    } else {
        strcpy(out->path, ".");
        used = 1;
    }
    if (is_separator(*p)) ++p;

    // Offsets in out->path where each appended component begins, for "..".
    size_t starts[DOS_PATH_MAX];
    int depth = 0;
    for (;;) {
        const char *component = p;
        while (*p && !is_separator(*p))
            ++p;
        size_t length = static_cast<size_t>(p - component);
        bool is_last = *p == '\0';
        // "NAME." is NAME with an empty extension, as DOS reads it.
        if (length > 1 && component[length - 1] == '.' && !(length == 2 && component[0] == '.'))
            --length;
        if (length == 0 || memchr(component, ':', length)) return DOSERR_PATH_NOT_FOUND;
        if (is_last && mode == RESOLVE_PARENT) {
            out->last = component;
            return 0;
        }
        if (has_wildcard(component, length)) return DOSERR_PATH_NOT_FOUND;
        if (length == 1 && component[0] == '.') {
            // stays where it is
        } else if (length == 2 && component[0] == '.' && component[1] == '.') {
            if (depth > 0) {
                used = starts[--depth];
                out->path[used] = '\0';
            } else if (!may_climb || !append_component(out, &used, "..", 2)) {
                return DOSERR_PATH_NOT_FOUND;
            }
        } else {
            char found[256];
            int error = find_entry(out->path, component, length, found, sizeof found);
            size_t start = used;
            if (error == 0) {
                if (!append_component(out, &used, found, strlen(found)))
                    return DOSERR_PATH_NOT_FOUND;
                if (is_last) out->exists = true;
            } else if (is_last && error == ENOENT) {
                if (mode != RESOLVE_CREATE) return DOSERR_FILE_NOT_FOUND;
                char upper[256];
                if (length >= sizeof upper) return DOSERR_PATH_NOT_FOUND;
                for (size_t i = 0; i < length; ++i)
                    upper[i] = dos_upper(component[i]);
                if (!append_component(out, &used, upper, length)) return DOSERR_PATH_NOT_FOUND;
            } else {
                return error == EACCES ? DOSERR_ACCESS_DENIED : DOSERR_PATH_NOT_FOUND;
            }
            starts[depth++] = start;
        }
        if (is_last) break;
        ++p; // the separator
    }
    // A path ending in "." or ".." names a directory that exists.
    if (!out->exists && out->path[0] && access(out->path, F_OK) == 0) out->exists = true;
    return 0;
}
