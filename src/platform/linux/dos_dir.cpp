// SPDX-License-Identifier: MIT
// The directory services on Linux: find first's walk of a directory,
// delete, and rename. Which entry find first settles on is
// hosted/dos_find.cpp's choice; "*" finds only names without an extension
// and "*.*" finds every name. Entries whose names do not fit 8.3 are not
// seen.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/dos_rules.h"
#include "platform/linux/dos_host.h"

namespace {

// True when an attribute answer says only that the entry is gone.
bool vanished(uint16_t answer) {
    return answer == DOSERR_FILE_NOT_FOUND || answer == DOSERR_PATH_NOT_FOUND;
}

} // namespace

uint16_t host_find_choose(const HostPath *host, const char *directory_key,
                          bool (*hidden)(const char *key), FindChoice *choice, HostFound *found) {
    // A directory that cannot be read (no permission, no descriptor left,
    // no memory, a failing disk) is refused with that reason, never taken
    // for an empty one: a search that could not look found nothing.
    DIR *dir = opendir(host->path[0] ? host->path : "/");
    if (!dir) return linux_error_from_errno(errno, DOP_LOOKUP);
    uint16_t unseen = 0;                  // why a matching entry could not be weighed
    char chosen_path[HOST_PATH_MAX] = ""; // the choice's Linux path
    for (;;) {
        errno = 0;
        struct dirent *entry = readdir(dir);
        if (!entry) {
            if (errno != 0 && !unseen) unseen = linux_error_from_errno(errno, DOP_LOOKUP);
            break;
        }
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        char full[HOST_PATH_MAX];
        if (snprintf(full, sizeof full, "%s/%s", host->path, name) >= int(sizeof full)) continue;
        if (hidden) {
            char key[DISK_KEY_MAX];
            // A name too long for a key cannot be hidden either.
            if (hosted_entry_key(directory_key, name, key) && hidden(key)) continue;
        }
        // The attributes are read only of an entry that may be the choice.
        bool exact;
        if (!hosted_find_weighs(choice, name, &exact)) continue;
        uint8_t attributes;
        uint16_t answer = attr_of(full, &attributes);
        if (answer) {
            if (!vanished(answer) && !unseen) unseen = answer;
            continue;
        }
        if (hosted_find_offer(choice, name, exact, attributes))
            memcpy(chosen_path, full, sizeof full);
        if (choice->exact) break;
    }
    closedir(dir);
    // The entry asked for may be the one that could not be seen.
    if (!choice->have || (unseen && !choice->exact))
        return unseen ? unseen : uint16_t(DOSERR_NO_MORE_FILES);

    struct stat st;
    if (stat(chosen_path, &st) != 0) return linux_error_from_errno(errno, DOP_FIND);
    uint16_t answer = attr_of(chosen_path, &found->attributes);
    if (answer) return vanished(answer) ? uint16_t(DOSERR_NO_MORE_FILES) : answer;
    if (S_ISREG(st.st_mode))
        found->size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    linux_pack_time(st.st_mtime, &found->time, &found->date);
    return 0;
}

int16_t disk_delete(const char *path) {
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_EXISTING, &host);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    struct stat st;
    if (lstat(host.path, &st) != 0) return static_cast<int16_t>(linux_fail_errno(DOP_DELETE));
    // Directories go through their own service; read-only files stay, for
    // root too. (The name is no link: the lookup refused that.)
    error = dos_rule_delete(host_attributes(st.st_mode));
    if (error) return static_cast<int16_t>(hosted_fail(error));
    int guard;
    error = share_guard(host.path, &guard);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    // A file proven unchanged just before is deleted only while the name
    // still holds it as it was: a write or a file put under the name since
    // keeps it.
    error = expected_entry_meets(host.path, guard);
    if (error) {
        share_release(guard);
        return static_cast<int16_t>(hosted_fail(error));
    }
    close_own_compatibility_opens(host.path);
    int result = unlink(host.path) == 0 ? 0 : linux_fail_errno(DOP_DELETE);
    share_release(guard);
    return static_cast<int16_t>(result);
}

int16_t disk_rename(const char *from, const char *to) {
    HostPath source, target;
    uint16_t error = hosted_resolve(from, RESOLVE_EXISTING, &source);
    if (!error) error = hosted_resolve(to, RESOLVE_CREATE, &target);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    if (source.drive && target.drive && source.drive != target.drive)
        return static_cast<int16_t>(hosted_fail(DOSERR_NOT_SAME_DEVICE));
    struct stat st;
    if (!target.exists && lstat(source.path, &st) != 0)
        return static_cast<int16_t>(linux_fail_errno(DOP_RENAME));
    error = dos_rule_rename(target.exists ? 0 : host_attributes(st.st_mode), target.exists);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    // A file with a second name elsewhere never takes a name of the tree:
    // renamed over a missing Fido file, it would bring that file's bytes in.
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
        hosted_note_refusal(DOS_REFUSAL_HARD_LINKS);
        return static_cast<int16_t>(hosted_fail(DOSERR_ACCESS_DENIED));
    }
    int guard;
    error = share_guard(source.path, &guard);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    close_own_compatibility_opens(source.path);
    int result = 0;
    if (renameat2(AT_FDCWD, source.path, AT_FDCWD, target.path, RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL) {
            result = linux_fail_errno(DOP_RENAME);
        } else if (access(target.path, F_OK) == 0) { // no RENAME_NOREPLACE here
            result = hosted_fail(DOSERR_ACCESS_DENIED);
        } else if (rename(source.path, target.path) != 0) {
            result = linux_fail_errno(DOP_RENAME);
        }
    }
    share_release(guard);
    return static_cast<int16_t>(result);
}
