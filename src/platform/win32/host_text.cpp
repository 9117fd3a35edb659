// SPDX-License-Identifier: MIT
// Host files on Windows: a name on a drive the program mapped is a DOS path
// there; any other name is a Windows path, taken as it is, which may be
// long. Names Windows reads as devices, the \\?\ and \\.\ forms and
// alternate data streams are refused, as a file the program writes must be
// a file.
#include "platform/host_text.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/hosted/hosted.h"
#include "platform/win32/dos_host.h"

namespace {

constexpr int HOST_FILES = 8;
HANDLE host_files[HOST_FILES];
bool host_files_ready = false;

// Whether a Windows path names a device or a stream, or goes around the
// system's own path rules.
bool refused_name(const wchar_t *path) {
    if (wcsncmp(path, L"\\\\?\\", 4) == 0 || wcsncmp(path, L"\\\\.\\", 4) == 0) return true;
    const wchar_t *name = path;
    for (const wchar_t *c = path; *c; ++c) {
        if (*c == L'\\' || *c == L'/') name = c + 1;
        // A colon past the drive's names a stream.
        if (*c == L':' && c != path + 1) return true;
    }
    char narrow[DISK_NAME_ROOM * 4];
    if (!win32_narrow(name, narrow, sizeof narrow)) return true;
    return win32_device_name(narrow, strlen(narrow));
}

bool identity(const wchar_t *path, BY_HANDLE_FILE_INFORMATION *info) {
    HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(handle, info);
    CloseHandle(handle);
    return known;
}

} // namespace

bool host_names_dos_path(const char *name) {
    char drive = dos_path_drive(name);
    return drive && hosted_drive_root(drive);
}

uint16_t host_own_path(const char *name, HostPath *out) {
    if (!*name || !win32_widen(name, out->path, HOST_PATH_MAX)) return DOSERR_PATH_NOT_FOUND;
    if (refused_name(out->path)) {
        hosted_note_refusal(DOS_REFUSAL_NOT_FILE);
        return DOSERR_ACCESS_DENIED;
    }
    return 0;
}

// A reparse point as the last name of a DOS path is looked at all the same (where it leads is the
// file); any other path the walk refuses (a device's name, a link another account controls,
// dos_path.cpp) is "path not found", as the services refuse it alike and
// the run can reach nothing through it.
uint16_t host_comparison_side(const char *name, bool dos, HostPath *out) {
    if (!dos && !host_names_dos_path(name)) return host_own_path(name, out);
    uint16_t error = hosted_resolve(name, RESOLVE_CREATE, out);
    uint8_t refusal = hosted_take_refusal();
    if (error != DOSERR_ACCESS_DENIED) return error;
    if (refusal == DOS_REFUSAL_SYMLINK) return 0;
    return refusal != DOS_REFUSAL_NONE ? uint16_t(DOSERR_PATH_NOT_FOUND) : error;
}

int16_t host_same_entry(const HostPath *host, const HostPath *dos, uint16_t *error) {
    BY_HANDLE_FILE_INFORMATION a_info, b_info;
    if (identity(host->path, &a_info) && identity(dos->path, &b_info))
        return a_info.dwVolumeSerialNumber == b_info.dwVolumeSerialNumber &&
                       a_info.nFileIndexHigh == b_info.nFileIndexHigh &&
                       a_info.nFileIndexLow == b_info.nFileIndexLow
                   ? 1
                   : 0;
    // One not there yet: one full name, whatever its case.
    wchar_t full_host[HOST_PATH_MAX], full_dos[HOST_PATH_MAX];
    if (!win32_full_upper(host->path, full_host, HOST_PATH_MAX) ||
        !win32_full_upper(dos->path, full_dos, HOST_PATH_MAX)) {
        *error = DOSERR_PATH_NOT_FOUND;
        return -1;
    }
    return wcscmp(full_host, full_dos) == 0 ? 1 : 0;
}

int16_t host_text_open(const char *name, uint16_t *error) {
    if (!host_files_ready) {
        for (HANDLE &h : host_files)
            h = INVALID_HANDLE_VALUE;
        host_files_ready = true;
    }
    HostPath host;
    *error = hosted_text_path(name, RESOLVE_EXISTING, &host);
    if (*error) return -1;
    int16_t slot = 0;
    while (slot < HOST_FILES && host_files[slot] != INVALID_HANDLE_VALUE)
        ++slot;
    if (slot == HOST_FILES) {
        *error = DOSERR_TOO_MANY_OPEN_FILES;
        return -1;
    }
    HANDLE handle = CreateFileW(host.path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = win32_last_error(DOP_OPEN);
        return -1;
    }
    // Only files on a disk are read.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        *error = DOSERR_ACCESS_DENIED;
        return -1;
    }
    host_files[slot] = handle;
    return slot;
}

int32_t host_text_read(int16_t handle, void *to, uint16_t count, uint16_t *error) {
    DWORD n = 0;
    if (handle < 0 || handle >= HOST_FILES || host_files[handle] == INVALID_HANDLE_VALUE) {
        *error = DOSERR_INVALID_HANDLE;
        return -1;
    }
    if (!ReadFile(host_files[handle], to, count, &n, nullptr)) {
        *error = win32_last_error(DOP_READ);
        return -1;
    }
    return static_cast<int32_t>(n);
}

void host_text_close(int16_t handle) {
    if (handle < 0 || handle >= HOST_FILES || host_files[handle] == INVALID_HANDLE_VALUE) return;
    CloseHandle(host_files[handle]);
    host_files[handle] = INVALID_HANDLE_VALUE;
}

uint16_t host_append_write(const HostPath *host, const char *line, size_t length) {
    // Appending only: every write lands at the end. Writing denies other
    // writers (DOS's deny-write, as every host opens the log), so that a
    // program that holds the log for writing shuts the run's lines out with
    // a sharing violation. Never through a reparse point or into a file
    // with a second name, which could point the append at someone else's file.
    HANDLE handle =
        CreateFileW(host->path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        return why == ERROR_FILE_NOT_FOUND ? uint16_t(DOSERR_PATH_NOT_FOUND)
                                           : win32_error_from_code(why, DOP_CREATE);
    }
    uint16_t error = 0;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        error = win32_last_error(DOP_OPEN);
    } else if (GetFileType(handle) != FILE_TYPE_DISK || info.nNumberOfLinks != 1 ||
               (info.dwFileAttributes &
                (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        error = DOSERR_ACCESS_DENIED;
    } else {
        // One write, so that lines of runs appending at once do not mix.
        DWORD n = 0;
        DWORD wanted = static_cast<DWORD>(length);
        if (!WriteFile(handle, line, wanted, &n, nullptr))
            error = win32_last_error(DOP_WRITE);
        else if (n != wanted)
            error = DOSERR_DISK_FULL;
    }
    if (!CloseHandle(handle) && !error) error = win32_last_error(DOP_WRITE);
    return error;
}

uint16_t host_create_write(const HostPath *host, const char *text, size_t length) {
    // CREATE_NEW: a name that is there (a link included) is refused.
    HANDLE handle = CreateFileW(host->path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        return why == ERROR_FILE_NOT_FOUND ? uint16_t(DOSERR_PATH_NOT_FOUND)
                                           : win32_error_from_code(why, DOP_CREATE);
    }
    uint16_t error = GetFileType(handle) != FILE_TYPE_DISK ? uint16_t(DOSERR_ACCESS_DENIED) : 0;
    // A few bytes: a write that falls short found the disk full.
    DWORD text_length = static_cast<DWORD>(length), n = 0;
    DWORD end_length = sizeof HOST_LINE_END - 1;
    SetLastError(0);
    if (!error && !(WriteFile(handle, text, text_length, &n, nullptr) && n == text_length &&
                    WriteFile(handle, HOST_LINE_END, end_length, &n, nullptr) && n == end_length))
        error = GetLastError() ? win32_last_error(DOP_WRITE) : uint16_t(DOSERR_DISK_FULL);
    if (!CloseHandle(handle) && !error) error = win32_last_error(DOP_WRITE);
    return error;
}

void host_append_log(const char *path, const char *text, size_t length) {
    wchar_t wide[HOST_PATH_MAX];
    if (!win32_widen(path, wide, HOST_PATH_MAX)) return;
    HANDLE log = CreateFileW(wide, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    DWORD written;
    // The log is a test aid; a run goes on without it.
    WriteFile(log, text, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(log);
}
