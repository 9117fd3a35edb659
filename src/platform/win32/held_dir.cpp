// SPDX-License-Identifier: MIT
// The directories a run holds (hosted/held_dir.cpp) on Windows. Each is held
// open without sharing deletion, so that it cannot be renamed or removed
// while the run holds it, and before every later service that names a file
// in it, the name must still lead to that directory (its volume serial and
// file ID): a directory swapped for a junction or another directory in
// between is met, as access denied with its reason, not followed. On DOS a
// name is all there is.
#include <cstring>
#include <cwchar>

#include "platform/dos_file.h"
#include "platform/hosted/dos_handles.h"
#include "platform/win32/dos_host.h"

namespace {

struct HeldDirectory {
    HANDLE handle;
    HostFileId id;
};

HeldDirectory held[HOST_HELD_MAX];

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

uint16_t held_directory_enter(int which, HostPath *out, size_t *used) {
    wchar_t path[HOST_PATH_MAX];
    directory_path(out, *used, path);
    HANDLE probe = open_directory(path[0] ? path : L".", true);
    HostFileId id = {};
    bool known = probe != INVALID_HANDLE_VALUE && identity_of(probe, &id);
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    const HostFileId *want = &held[which].id;
    if (known && id.volume == want->volume && id.index_high == want->index_high &&
        id.index_low == want->index_low)
        return 0;
    return held_directory_moved();
}

uint16_t held_directory_moved(void) {
    hosted_note_refusal(DOS_REFUSAL_MOVED);
    return DOSERR_ACCESS_DENIED;
}

uint16_t host_hold_directory(const HostPath *host, int which) {
    // Not sharing deletion, the directory keeps its name while it is held.
    HANDLE handle = open_directory(host->path[0] ? host->path : L".", false);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND ||
            why == ERROR_ACCESS_DENIED || why == ERROR_DIRECTORY)
            return HOST_WALK_MISSING;
        return win32_error_from_code(why, DOP_LOOKUP);
    }
    HeldDirectory *directory = &held[which];
    if (!identity_of(handle, &directory->id)) {
        uint16_t why = win32_last_error(DOP_LOOKUP);
        CloseHandle(handle);
        return why;
    }
    directory->handle = handle;
    return 0;
}

void host_let_go_directory(int which) {
    CloseHandle(held[which].handle);
}
