// SPDX-License-Identifier: MIT
// The directories a run holds from its first look at them
// (dos_hold_directory): the Fido file's and the current one. Each is held
// open without sharing deletion, so that it cannot be renamed or removed
// while the run holds it, and before every later service that names a file
// in it, the name must still lead to that directory (its volume serial and
// file ID): a directory swapped for a junction or another directory in
// between is met, as access denied with its reason, not followed. On DOS a
// name is all there is.
#include <cstring>
#include <cwchar>

#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/hosted/dos_handles.h"
#include "platform/win32/dos_host.h"

namespace {

constexpr int HELD_MAX = 4;

struct HeldDirectory {
    DosPath directory; // as the DOS path names it: drive, root, climbs and names
    HANDLE handle;
    HostFileId id;
};

HeldDirectory held[HELD_MAX];
int held_count = 0;

bool names_directory(const DosPath *directory, const DosPath *path, int count) {
    if (directory->drive != path->drive || directory->rooted != path->rooted ||
        directory->climbs != path->climbs || directory->count != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!dos_name_same(directory->names[i], path->names[i])) return false;
    return true;
}

// The directory at path, opened to be looked at (share_delete: let others
// rename it, as a look must), or INVALID_HANDLE_VALUE.
HANDLE open_directory(const wchar_t *path, bool share_delete) {
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (share_delete ? FILE_SHARE_DELETE : 0);
    return CreateFileW(path, FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identity_of(HANDLE handle, HostFileId *id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    *id = HostFileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// The directory part that a lookup has reached (out->path, used
// characters), as a path that names the directory itself ("C:" as "C:\").
void directory_path(const HostPath *out, size_t used, wchar_t *room) {
    wmemcpy(room, out->path, used + 1);
    if (used >= 1 && room[used - 1] == L':' && used + 1 < HOST_PATH_MAX) {
        room[used] = L'\\';
        room[used + 1] = L'\0';
    }
}

} // namespace

int held_directory_of(const DosPath *parsed) {
    if (parsed->count == 0) return -1;
    for (int i = 0; i < held_count; ++i)
        if (names_directory(&held[i].directory, parsed, parsed->count - 1)) return i;
    return -1;
}

uint16_t held_directory_check(int which, const HostPath *out, size_t used) {
    wchar_t path[HOST_PATH_MAX];
    directory_path(out, used, path);
    HANDLE probe = open_directory(path[0] ? path : L".", true);
    HostFileId id = {};
    bool known = probe != INVALID_HANDLE_VALUE && identity_of(probe, &id);
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    const HostFileId *want = &held[which].id;
    if (known && id.volume == want->volume && id.index_high == want->index_high &&
        id.index_low == want->index_low)
        return 0;
    dos_note_refusal(DOS_REFUSAL_MOVED);
    return DOSERR_ACCESS_DENIED;
}

int16_t dos_hold_directory(const char *path) {
    DosPath parsed;
    // A path DOS refuses, or one that names a directory itself, names
    // nothing in a directory to hold.
    if (dos_path_parse(path, DOS_PARSE_PLAIN, &parsed) != 0 || parsed.count == 0) return 0;
    if (held_directory_of(&parsed) >= 0) return 0;
    if (held_count == HELD_MAX) return static_cast<int16_t>(dos_fail(DOSERR_TOO_MANY_OPEN_FILES));
    // A directory that is not there, or cannot be reached, holds nothing:
    // the services that name it meet that for themselves, and say so.
    HostPath host;
    if (dos_resolve(path, RESOLVE_PARENT, &host) != 0) return 0;
    // Not sharing deletion, the directory keeps its name while it is held.
    HANDLE handle = open_directory(host.path[0] ? host.path : L".", false);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND ||
            why == ERROR_ACCESS_DENIED || why == ERROR_DIRECTORY)
            return 0;
        return static_cast<int16_t>(dos_fail(dos_error_from_win32(why, DOP_LOOKUP)));
    }
    HeldDirectory *directory = &held[held_count];
    if (!identity_of(handle, &directory->id)) {
        uint16_t why = dos_last_error(DOP_LOOKUP);
        CloseHandle(handle);
        return static_cast<int16_t>(dos_fail(why));
    }
    directory->directory = parsed;
    directory->directory.count = static_cast<uint8_t>(parsed.count - 1);
    directory->handle = handle;
    ++held_count;
    return 0;
}

void host_release_directories(void) {
    for (int i = 0; i < held_count; ++i)
        CloseHandle(held[i].handle);
    held_count = 0;
}
