// SPDX-License-Identifier: MIT
// The directory services on Windows: find first's walk of a directory,
// delete, and rename. Which entry find first settles on is
// hosted/dos_find.cpp's choice. Entries whose long names do not fit 8.3 are
// not seen (their short aliases are Windows' own, not names DOS was given).
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/dos_path_parse.h"
#include "platform/dos_rules.h"
#include "platform/hosted/dos_handles.h"
#include "platform/win32/dos_host.h"

namespace {

// The ASCII name of a Windows entry into out; false for a name with other
// characters, which has no 8.3 form.
bool ascii_name(const wchar_t *name, char *out, size_t room) {
    size_t i = 0;
    for (; name[i]; ++i) {
        if (name[i] > 0x7E || name[i] < 0x20 || i + 1 >= room) return false;
        out[i] = static_cast<char>(name[i]);
    }
    out[i] = '\0';
    return true;
}

// True when an error says only that the entry is gone.
bool vanished(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

uint16_t host_find_choose(const HostPath *host, const char *directory_key,
                          bool (*hidden)(const char *key), FindChoice *choice, HostFound *found) {
    wchar_t all[HOST_PATH_MAX];
    size_t length = wcslen(host->path);
    bool rooted = length > 0 && host->path[length - 1] == L'\\';
    if (swprintf(all, HOST_PATH_MAX, rooted ? L"%ls*" : L"%ls\\*", host->path) < 0)
        return DOSERR_PATH_NOT_FOUND;
    WIN32_FIND_DATAW data;
    HANDLE search =
        FindFirstFileExW(all, FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    // A directory that cannot be read is refused with that reason, never
    // taken for an empty one.
    if (search == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        return vanished(why) ? uint16_t(DOSERR_PATH_NOT_FOUND)
                             : win32_error_from_code(why, DOP_LOOKUP);
    }
    WIN32_FIND_DATAW chosen_data = {};
    do {
        char name[DISK_NAME_MAX + 1];
        if (!ascii_name(data.cFileName, name, sizeof name)) continue;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        bool exact;
        if (!hosted_find_weighs(choice, name, &exact)) continue;
        if (hidden) {
            char key[DISK_KEY_MAX];
            if (hosted_entry_key(directory_key, name, key) && hidden(key)) continue;
        }
        if (hosted_find_offer(choice, name, exact, win32_attributes_of(data.dwFileAttributes)))
            chosen_data = data;
    } while (!choice->exact && FindNextFileW(search, &data));
    DWORD why = choice->exact ? ERROR_NO_MORE_FILES : GetLastError();
    FindClose(search);
    if (why != ERROR_NO_MORE_FILES && !choice->exact) return win32_error_from_code(why, DOP_LOOKUP);
    if (!choice->have) return DOSERR_NO_MORE_FILES;

    win32_pack_time(&chosen_data.ftLastWriteTime, &found->time, &found->date);
    if (!(chosen_data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        found->size = chosen_data.nFileSizeHigh ? 0xFFFFFFFFu : chosen_data.nFileSizeLow;
    found->attributes = win32_attributes_of(chosen_data.dwFileAttributes);
    return 0;
}

uint16_t share_guard(const wchar_t *path, HANDLE *guard) {
    *guard = INVALID_HANDLE_VALUE;
    // Reading with no sharing at all meets every other open that reads or
    // writes, whichever process holds it.
    // Under wine a handle of this program's closed just before (the pack's
    // own open of the Fido file, a look at its entry) may stand in the way
    // for a moment: a sharing violation is asked again a few times.
    HANDLE held = INVALID_HANDLE_VALUE;
    DWORD why = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        held = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (held != INVALID_HANDLE_VALUE) break;
        why = GetLastError();
        if (why != ERROR_SHARING_VIOLATION) break;
        Sleep(static_cast<DWORD>(attempt * 2));
    }
    if (held != INVALID_HANDLE_VALUE) {
        *guard = held;
        return 0;
    }
    if (why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION)
        return DOSERR_SHARING_VIOLATION;
    // An entry that is gone, or a directory, is the operation's own to tell.
    if (vanished(why) || why == ERROR_ACCESS_DENIED) return 0;
    return win32_error_from_code(why, DOP_OPEN);
}

int16_t disk_delete(const char *path) {
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_EXISTING, &host);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    // Directories go through their own service; read-only files stay.
    error = dos_rule_delete(win32_attributes_of(host.attributes));
    if (error) return static_cast<int16_t>(hosted_fail(error));
    // SHARE closes them only once the delete may go ahead; Windows cannot
    // tell this program's opens from another's, so they go first, and stay
    // closed when another program's open then refuses the delete.
    close_own_compatibility_opens(host.path);
    // A file proven unchanged just before is deleted only while the name
    // still holds it as it was.
    HostFileState proven;
    if (hosted_take_expected(host.path, &proven)) {
        error = delete_if_still(host.path, &proven);
        return error ? static_cast<int16_t>(hosted_fail(error)) : 0;
    }
    // No open shares deletion: an open anywhere makes this a sharing
    // violation, as SHARE answers it.
    if (!DeleteFileW(host.path)) return static_cast<int16_t>(win32_fail_last(DOP_DELETE));
    return 0;
}

bool win32_has_other_names(const wchar_t *path) {
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool others = GetFileInformationByHandle(file, &info) &&
                  !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks > 1;
    CloseHandle(file);
    return others;
}

int16_t disk_rename(const char *from, const char *to) {
    HostPath source, target;
    uint16_t error = hosted_resolve(from, RESOLVE_EXISTING, &source);
    if (!error) error = hosted_resolve(to, RESOLVE_CREATE, &target);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    if (source.drive != target.drive)
        return static_cast<int16_t>(hosted_fail(DOSERR_NOT_SAME_DEVICE));
    error =
        dos_rule_rename(target.exists ? 0 : win32_attributes_of(source.attributes), target.exists);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    // A file with a second name elsewhere never takes a name of the tree:
    // renamed over a missing Fido file, it would bring that file's bytes in.
    if (win32_has_other_names(source.path)) {
        hosted_note_refusal(DOS_REFUSAL_HARD_LINKS);
        return static_cast<int16_t>(hosted_fail(DOSERR_ACCESS_DENIED));
    }
    close_own_compatibility_opens(source.path);
    // Without MOVEFILE_REPLACE_EXISTING an existing target stays, and
    // without MOVEFILE_COPY_ALLOWED nothing moves to another volume.
    if (!MoveFileExW(source.path, target.path, 0)) {
        DWORD why = GetLastError();
        return static_cast<int16_t>(hosted_fail(why == ERROR_NOT_SAME_DEVICE
                                                    ? uint16_t(DOSERR_NOT_SAME_DEVICE)
                                                    : win32_error_from_code(why, DOP_RENAME)));
    }
    return 0;
}
