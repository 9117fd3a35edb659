// SPDX-License-Identifier: MIT
// What the dry run's overlay asks of the Windows disk: the key of a name,
// whether a change would be allowed (its memory: hosted/dry_store.cpp).
// A key is the full path with ASCII letters upper-cased, as Windows' names
// are one whatever their case.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/disk.h"
#include "platform/dos_path_parse.h"
#include "platform/win32/dos_host.h"

namespace {

uint16_t key_of(const wchar_t *host_path, char *key) {
    wchar_t full[HOST_PATH_MAX];
    if (!win32_full_upper(host_path, full, HOST_PATH_MAX) || !win32_narrow(full, key, DISK_KEY_MAX))
        return DOSERR_PATH_NOT_FOUND;
    return 0;
}

// The volume root of a Windows path ("C:\", "\\server\share\").
bool volume_of(const wchar_t *path, wchar_t *root) {
    return GetVolumePathNameW(path, root, HOST_PATH_MAX) != 0;
}

} // namespace

uint16_t host_key_of(const HostPath *host, char *key) {
    return key_of(host->path, key);
}

uint16_t host_directory_key(const HostPath *host, char *key) {
    uint16_t error = key_of(host->path, key);
    size_t n = strlen(key);
    if (!error && n > 0 && key[n - 1] == '\\') key[n - 1] = '\0';
    return error;
}

// Windows leaves what a user may change to the access rules of each
// entry, which only the real call can ask; as DOS, the dry run refuses
// only what the entry itself refuses (dos_rules.h) and a missing directory.
uint16_t disk_may_create(const char *path) {
    HostPath host;
    return hosted_resolve(path, RESOLVE_CREATE, &host);
}

uint16_t disk_may_delete(const char *path) {
    HostPath host;
    return hosted_resolve(path, RESOLVE_CREATE, &host);
}

uint16_t disk_may_rename(const char *from, const char *to, bool disk_source) {
    HostPath source, target;
    uint16_t error = hosted_resolve(from, RESOLVE_CREATE, &source);
    if (!error) error = hosted_resolve(to, RESOLVE_CREATE, &target);
    if (error) return error;
    // A rename cannot move an entry to another volume.
    wchar_t source_root[HOST_PATH_MAX], target_root[HOST_PATH_MAX];
    if (volume_of(source.path, source_root) && volume_of(target.path, target_root) &&
        _wcsicmp(source_root, target_root) != 0)
        return DOSERR_NOT_SAME_DEVICE;
    if (disk_source && source.exists && win32_has_other_names(source.path)) { // as disk_rename
        hosted_note_refusal(DOS_REFUSAL_HARD_LINKS);
        return DOSERR_ACCESS_DENIED;
    }
    return 0;
}

uint16_t disk_may_set_attributes(const char *path, uint16_t attributes) {
    (void)attributes;
    HostPath host;
    return hosted_resolve(path, RESOLVE_EXISTING, &host);
}

uint16_t disk_may_copy_permissions(const char *from) {
    (void)from;
    return 0;
}

bool host_same_volume(const HostPath *source, const HostPath *target) {
    wchar_t source_root[HOST_PATH_MAX], target_root[HOST_PATH_MAX];
    if (!volume_of(source->path, source_root) || !volume_of(target->path, target_root)) return true;
    return _wcsicmp(source_root, target_root) == 0;
}

uint16_t host_sharing_allows_change(const HostPath *host) {
    HANDLE guard;
    uint16_t error = share_guard(host->path, &guard);
    if (guard != INVALID_HANDLE_VALUE) CloseHandle(guard);
    return error;
}
