// SPDX-License-Identifier: MIT
// Host files on Windows: a name on a drive the program mapped is a DOS path
// there; any other name is a Windows path, taken as it is, which may be
// long. Names Windows reads as devices, the \\?\ and \\.\ forms and
// alternate data streams are refused, as a file the program writes must be
// a file.
#include "platform/host_file.h"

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

// The Windows path of a host name. 0, or a DOS error code.
uint16_t windows_path_of(const char *name, ResolveMode mode, HostPath *out) {
    char drive = dos_path_drive(name);
    if (drive && win32_drive_root(drive)) {
        uint16_t error = dos_resolve(name, mode, out);
        // A host file's failure is no service's: its refusal is left for
        // no later failure to carry.
        hosted_take_refusal();
        return error;
    }
    if (!*name || !win32_widen(name, out->path, HOST_PATH_MAX)) return DOSERR_PATH_NOT_FOUND;
    if (refused_name(out->path)) {
        dos_note_refusal(DOS_REFUSAL_NOT_FILE);
        return DOSERR_ACCESS_DENIED;
    }
    return 0;
}

bool identity(const wchar_t *path, BY_HANDLE_FILE_INFORMATION *info) {
    HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(handle, info);
    CloseHandle(handle);
    return known;
}

// A lookup that failed because a name or directory is not there.
bool missing(uint16_t error) {
    // A network path (invalid function, as DOS without a redirector
    // answers it) reaches no file of this host either.
    return error == DOSERR_FILE_NOT_FOUND || error == DOSERR_PATH_NOT_FOUND ||
           error == DOSERR_INVALID_DRIVE || error == DOSERR_INVALID_FUNCTION;
}

// One side of a comparison: a host name, or a DOS path whatever its form,
// in out. 0, or a DOS error code. A reparse point as the last name is
// looked at all the same (where it leads is the file); any other path the
// walk refuses (a device's name, a link another account controls,
// dos_path.cpp) is "path not found", as the services refuse it alike and
// the run can reach nothing through it.
uint16_t side_of(const char *name, bool dos, HostPath *out) {
    char drive = dos_path_drive(name);
    if (!dos && !(drive && win32_drive_root(drive)))
        return windows_path_of(name, RESOLVE_CREATE, out);
    uint16_t error = dos_resolve(name, RESOLVE_CREATE, out);
    uint8_t refusal = hosted_take_refusal();
    if (error != DOSERR_ACCESS_DENIED) return error;
    if (refusal == DOS_REFUSAL_SYMLINK) return 0;
    return refusal != DOS_REFUSAL_NONE ? uint16_t(DOSERR_PATH_NOT_FOUND) : error;
}

// Whether a and b (b a DOS path, a one when a_dos) name one file: as
// host_file_same.
int16_t same_file(const char *a, bool a_dos, const char *b, uint16_t *error) {
    HostPath host, dos;
    *error = side_of(a, a_dos, &host);
    if (!*error) *error = side_of(b, true, &dos);
    if (*error) return missing(*error) ? 0 : -1;
    BY_HANDLE_FILE_INFORMATION a_info, b_info;
    if (identity(host.path, &a_info) && identity(dos.path, &b_info))
        return a_info.dwVolumeSerialNumber == b_info.dwVolumeSerialNumber &&
                       a_info.nFileIndexHigh == b_info.nFileIndexHigh &&
                       a_info.nFileIndexLow == b_info.nFileIndexLow
                   ? 1
                   : 0;
    // One not there yet: one full name, whatever its case.
    wchar_t full_host[HOST_PATH_MAX], full_dos[HOST_PATH_MAX];
    if (!win32_full_upper(host.path, full_host, HOST_PATH_MAX) ||
        !win32_full_upper(dos.path, full_dos, HOST_PATH_MAX)) {
        *error = DOSERR_PATH_NOT_FOUND;
        return -1;
    }
    return wcscmp(full_host, full_dos) == 0 ? 1 : 0;
}

} // namespace

int16_t host_file_same(const char *name, const char *dos_path, uint16_t *error) {
    return same_file(name, false, dos_path, error);
}

int16_t host_file_same_dos(const char *dos_a, const char *dos_b, uint16_t *error) {
    return same_file(dos_a, true, dos_b, error);
}

int16_t host_file_open(const char *name, uint16_t *error) {
    if (!host_files_ready) {
        for (HANDLE &h : host_files)
            h = INVALID_HANDLE_VALUE;
        host_files_ready = true;
    }
    HostPath host;
    *error = windows_path_of(name, RESOLVE_EXISTING, &host);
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
        *error = dos_last_error(DOP_OPEN);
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

int32_t host_file_read(int16_t handle, void *to, uint16_t count, uint16_t *error) {
    DWORD n = 0;
    if (handle < 0 || handle >= HOST_FILES || host_files[handle] == INVALID_HANDLE_VALUE) {
        *error = DOSERR_INVALID_HANDLE;
        return -1;
    }
    if (!ReadFile(host_files[handle], to, count, &n, nullptr)) {
        *error = dos_last_error(DOP_READ);
        return -1;
    }
    return static_cast<int32_t>(n);
}

void host_file_close(int16_t handle) {
    if (handle < 0 || handle >= HOST_FILES || host_files[handle] == INVALID_HANDLE_VALUE) return;
    CloseHandle(host_files[handle]);
    host_files[handle] = INVALID_HANDLE_VALUE;
}

uint16_t host_file_append_line(const char *name, const char *text) {
    HostPath host;
    uint16_t error = windows_path_of(name, RESOLVE_CREATE, &host);
    if (error) return error;
    size_t length = strlen(text);
    char *line = static_cast<char *>(malloc(length + 2));
    if (!line) return DOSERR_INSUFFICIENT_MEMORY;
    memcpy(line, text, length);
    line[length] = '\r';
    line[length + 1] = '\n';
    // Appending only: every write lands at the end. Writing denies other
    // writers (DOS's deny-write, as every host opens the log), so that a
    // program that holds the log for writing shuts the run's lines out with
    // a sharing violation. Never through a reparse point or into a file
    // with a second name, which could point the append at someone else's file.
    HANDLE handle =
        CreateFileW(host.path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        error = why == ERROR_FILE_NOT_FOUND ? uint16_t(DOSERR_PATH_NOT_FOUND)
                                            : dos_error_from_win32(why, DOP_CREATE);
    } else {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(handle, &info)) {
            error = dos_last_error(DOP_OPEN);
        } else if (GetFileType(handle) != FILE_TYPE_DISK || info.nNumberOfLinks != 1 ||
                   (info.dwFileAttributes &
                    (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
            error = DOSERR_ACCESS_DENIED;
        } else {
            // One write, so that lines of runs appending at once do not mix.
            DWORD n = 0;
            DWORD wanted = static_cast<DWORD>(length + 2);
            if (!WriteFile(handle, line, wanted, &n, nullptr))
                error = dos_last_error(DOP_WRITE);
            else if (n != wanted)
                error = DOSERR_DISK_FULL;
        }
        if (!CloseHandle(handle) && !error) error = dos_last_error(DOP_WRITE);
    }
    free(line);
    return error;
}

uint16_t host_file_create_line(const char *name, const char *text) {
    HostPath host;
    uint16_t error = windows_path_of(name, RESOLVE_CREATE, &host);
    if (error) return error;
    // CREATE_NEW: a name that is there (a link included) is refused.
    HANDLE handle = CreateFileW(host.path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        return why == ERROR_FILE_NOT_FOUND ? uint16_t(DOSERR_PATH_NOT_FOUND)
                                           : dos_error_from_win32(why, DOP_CREATE);
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) error = DOSERR_ACCESS_DENIED;
    // A few bytes: a write that falls short found the disk full.
    DWORD length = static_cast<DWORD>(strlen(text)), n = 0;
    SetLastError(0);
    if (!error && !(WriteFile(handle, text, length, &n, nullptr) && n == length &&
                    WriteFile(handle, "\r\n", 2, &n, nullptr) && n == 2))
        error = GetLastError() ? dos_last_error(DOP_WRITE) : uint16_t(DOSERR_DISK_FULL);
    if (!CloseHandle(handle) && !error) error = dos_last_error(DOP_WRITE);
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
