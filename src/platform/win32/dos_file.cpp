// SPDX-License-Identifier: MIT
// The Windows side of the DOS handles (hosted/dos_handles.cpp): how create,
// create new and open reach a file, with its checks and sharing, and each
// call's work on a handle.
//
// A DOS sharing mode is CreateFileW's share mode, one to one: deny all is
// no sharing, deny write shares reading, deny read shares writing, deny
// none shares both; no open shares deletion, so a file open anywhere
// cannot be deleted or renamed, as under SHARE. Compatibility mode shares
// reading and writing, which lets compatibility opens meet as DOS lets
// them (a read-only open of a read-only file shares reading only); that
// it counts as deny all against the sharing modes is kept by marker locks
// between programs, and by SHARE's matrix (dos_rules.h) over this table's
// own opens. Windows checks the opens of other processes, also across a
// file server.
#include <climits>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/dos_rules.h"
#include "platform/hosted/dos_handles.h"
#include "platform/win32/dos_host.h"

namespace {

DWORD share_mode_of(uint8_t mode, bool read_only_file) {
    switch ((mode & DOS_MODE_SHARING) >> 4) {
    case 0: // compatibility
        return read_only_file && !dos_mode_writes(mode) ? FILE_SHARE_READ
                                                        : FILE_SHARE_READ | FILE_SHARE_WRITE;
    case 1:
        return 0;
    case 2:
        return FILE_SHARE_READ;
    case 3:
        return FILE_SHARE_WRITE;
    default:
        return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

DWORD access_of(uint8_t mode) {
    return (dos_mode_reads(mode) ? GENERIC_READ : 0) | (dos_mode_writes(mode) ? GENERIC_WRITE : 0);
}

// What Windows' share modes cannot say between two programs: that a
// compatibility open and an open in a sharing mode shut each other out
// (compatibility counting as deny all), while compatibility opens meet.
// Each kind holds a shared lock on a marker byte of its own, far beyond
// any data, and an open fails when it finds the other kind's marker held;
// markers are taken before they are looked at, so of two racing opens at
// least one sees the other. The lock goes with the handle, also on a file
// server. A compatibility open for reading of a read-only file denies
// writing only, which the share mode says exactly: it takes no marker.
constexpr uint64_t COMPAT_MARKER = 0x4000000000000000ull;
constexpr uint64_t SHARING_MARKER = COMPAT_MARKER + 1;

bool lock_marker(HANDLE handle, uint64_t at, bool exclusive) {
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(handle, flags, 0, 1, 0, &where);
}

void unlock_marker(HANDLE handle, uint64_t at) {
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    UnlockFileEx(handle, 0, 1, 0, &where);
}

// Whether another handle holds the marker. Another open looking at the
// same marker holds it for a moment: a marker held is asked again.
bool marker_held(HANDLE handle, uint64_t at) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (lock_marker(handle, at, true)) {
            unlock_marker(handle, at);
            return false;
        }
        Sleep(attempt);
    }
    return true;
}

// Takes the marker of the open's kind and looks for the other's. 0, or 32.
uint16_t hold_sharing_marker(HANDLE handle, uint8_t mode, bool read_only) {
    bool compatible = dos_mode_compatible(mode);
    if (compatible && read_only && !dos_mode_writes(mode)) return 0;
    uint64_t own = compatible ? COMPAT_MARKER : SHARING_MARKER;
    uint64_t other = compatible ? SHARING_MARKER : COMPAT_MARKER;
    bool taken = false;
    for (int attempt = 0; attempt < 4 && !taken; ++attempt) {
        taken = lock_marker(handle, own, false);
        if (!taken) Sleep(attempt); // another open looking at it
    }
    if (!taken) return DOSERR_SHARING_VIOLATION;
    if (!marker_held(handle, other)) return 0;
    unlock_marker(handle, own);
    return DOSERR_SHARING_VIOLATION;
}

// Closes the handle of a failed open or create, and removes the file when
// the create made it: the handle may lack the right to delete, so the file
// is opened again for deleting once the handle is closed, and deleted only
// when it is still the one made.
void abandon(HANDLE handle, bool made, const wchar_t *path) {
    BY_HANDLE_FILE_INFORMATION mine;
    bool known = made && GetFileInformationByHandle(handle, &mine);
    CloseHandle(handle);
    if (!known) return;
    HANDLE again = CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (again == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION found;
    FILE_DISPOSITION_INFO gone = {TRUE};
    if (GetFileInformationByHandle(again, &found) &&
        found.dwVolumeSerialNumber == mine.dwVolumeSerialNumber &&
        found.nFileIndexHigh == mine.nFileIndexHigh && found.nFileIndexLow == mine.nFileIndexLow)
        SetFileInformationByHandle(again, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(again);
}

HostFileId id_of(const BY_HANDLE_FILE_INFORMATION *info) {
    return HostFileId{info->dwVolumeSerialNumber, info->nFileIndexHigh, info->nFileIndexLow};
}

// A file's state through a handle open on it. 0, or the DOS code.
uint16_t state_from_handle(HANDLE handle, HostFileState *state) {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return win32_last_error(DOP_LOOKUP);
    state->id = id_of(&info);
    state->size = static_cast<int64_t>(uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    state->modified = basic.LastWriteTime.QuadPart;
    state->changed = basic.ChangeTime.QuadPart;
    return 0;
}

} // namespace

// For create, the file is made if it is missing and cut only after the
// sharing check has let the open through; for an exclusive create (create
// new) an existing entry is error 80. An unchanged open holds and meets the
// sharing of the open asked for, with its access, but the run reads through
// it only.
int16_t host_handle_open(int16_t handle, const HostPath *found, uint8_t mode, bool create,
                         uint16_t attribute, bool exclusive, bool unchanged) {
    const HostPath &host = *found;
    DosOp op = create ? DOP_CREATE : DOP_OPEN;
    uint16_t error = 0;
    bool read_only = false;
    if (host.exists) {
        uint16_t attributes = win32_attributes_of(host.attributes);
        read_only = attributes & DOS_ATTR_READONLY;
        error =
            create ? dos_rule_create_over(attributes) : dos_rule_open_existing(attributes, mode);
        if (error) return static_cast<int16_t>(hosted_fail(error));
    }

    // A file that is not there yet is made with CREATE_NEW, so that the
    // create knows the file is its own and removes it when a later step
    // fails; one that another process made meanwhile is opened as an
    // existing file. CREATE_NEW also makes a create new that loses a race
    // with another creator of the name fail (error 80).
    bool makes = create && !unchanged && !host.exists;
    DWORD access = access_of(mode) | (create && !unchanged ? FILE_WRITE_ATTRIBUTES : 0);
    DWORD share = share_mode_of(mode, read_only);
    DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE opened = CreateFileW(host.path, access, share, nullptr,
                                exclusive || makes ? CREATE_NEW : OPEN_EXISTING, flags, nullptr);
    if (opened == INVALID_HANDLE_VALUE && makes && !exclusive &&
        GetLastError() == ERROR_FILE_EXISTS) {
        makes = false;
        opened = CreateFileW(host.path, access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    }
    if (opened == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        // A missing file is DOS's 2, whichever way Windows says it.
        if (why == ERROR_PATH_NOT_FOUND && !create) why = ERROR_FILE_NOT_FOUND;
        return static_cast<int16_t>(hosted_fail(win32_error_from_code(why, op)));
    }
    // What DOS could not have met in the file just opened: anything but a
    // file on a disk, a reparse point put there meanwhile, a file to be
    // written that has other names (writing it would change them), one
    // past the signed 32-bit offsets.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(opened, &info)) {
        error = win32_last_error(op);
        abandon(opened, makes, host.path);
        return static_cast<int16_t>(hosted_fail(error));
    }
    uint8_t refusal = 0;
    bool writes = create || dos_mode_writes(mode);
    if (GetFileType(opened) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        refusal = DOS_REFUSAL_NOT_FILE;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refusal = DOS_REFUSAL_SYMLINK;
    else if (create && info.nNumberOfLinks > 1)
        refusal = DOS_REFUSAL_HARD_LINKS;
    else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > INT32_MAX)
        refusal = DOS_REFUSAL_TOO_LARGE;
    if (refusal) {
        abandon(opened, makes, host.path);
        return hosted_refuse(refusal);
    }
    // A plain open for writing of a file with other names is let through,
    // but its writes are refused: those names must not change through this one.
    uint8_t write_refusal =
        !create && writes && info.nNumberOfLinks > 1 && !unchanged ? DOS_REFUSAL_HARD_LINKS : 0;
    HostFileId id = id_of(&info);
    error = hosted_own_open_conflicts(&id, mode, read_only) ? DOSERR_SHARING_VIOLATION : 0;
    if (!error) error = hold_sharing_marker(opened, mode, read_only);
    if (!error && create && !unchanged) error = hosted_late_create_failure();
    if (error) {
        abandon(opened, makes, host.path);
        return static_cast<int16_t>(hosted_fail(error));
    }
    if (create && !unchanged) {
        FILE_BASIC_INFO basic = {};
        DWORD wanted = attribute & DOS_SETTABLE_ATTRIBUTES;
        basic.FileAttributes = wanted ? wanted : FILE_ATTRIBUTE_NORMAL;
        if (!SetEndOfFile(opened) ||
            !SetFileInformationByHandle(opened, FileBasicInfo, &basic, sizeof basic)) {
            // The entry is made: what failed is the file's length or
            // attributes, on a full disk "disk full", not a directory entry.
            error = win32_last_error(DOP_WRITE);
            abandon(opened, makes, host.path);
            return static_cast<int16_t>(hosted_fail(error));
        }
    }
    uint8_t kept_mode = unchanged ? static_cast<uint8_t>(mode & ~DOS_MODE_ACCESS) : mode;
    // What it is now, so that the run can tell later whether it changed.
    HostFile file = {opened, id, {}};
    state_from_handle(opened, &file.opened);
    return hosted_install(handle, file, kept_mode, write_refusal);
}

uint16_t host_handle_state(const HostFile *file, HostFileState *state) {
    return state_from_handle(file->handle, state);
}

uint16_t host_entry_state(const char *path, HostFileState *state) {
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_EXISTING, &host);
    if (error) return error;
    HANDLE probe = CreateFileW(
        host.path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        if (why == ERROR_PATH_NOT_FOUND) why = ERROR_FILE_NOT_FOUND;
        return win32_error_from_code(why, DOP_LOOKUP);
    }
    error = state_from_handle(probe, state);
    CloseHandle(probe);
    return error;
}

bool host_same_state(const HostFileState *a, const HostFileState *b) {
    return a->id.volume == b->id.volume && a->id.index_high == b->id.index_high &&
           a->id.index_low == b->id.index_low && a->size == b->size && a->modified == b->modified &&
           a->changed == b->changed;
}

uint16_t delete_if_still(const wchar_t *host_path, const HostFileState *state) {
    // Opened for deletion and compared through that one handle, then
    // deleted through it: what goes is the file compared, whatever name it
    // has by then. Shared as DeleteFileW shares its own open.
    // The caller closed its own handle of the file just before; under wine
    // that close may still stand in the way for a moment, so a sharing
    // violation is asked again a few times.
    HANDLE opened = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 8; ++attempt) {
        opened = CreateFileW(host_path, DELETE | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (opened != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
        Sleep(static_cast<DWORD>(attempt * 2));
    }
    if (opened == INVALID_HANDLE_VALUE) return win32_last_error(DOP_DELETE);
    HostFileState now;
    uint16_t error = state_from_handle(opened, &now);
    if (!error && !host_same_state(&now, state)) {
        hosted_note_refusal(DOS_REFUSAL_CHANGED);
        error = DOSERR_ACCESS_DENIED;
    }
    FILE_DISPOSITION_INFO gone = {TRUE};
    if (!error && !SetFileInformationByHandle(opened, FileDispositionInfo, &gone, sizeof gone))
        error = win32_last_error(DOP_DELETE);
    CloseHandle(opened);
    return error;
}

HostFile host_standard_file(int h) {
    static const DWORD WHICH[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return HostFile{GetStdHandle(WHICH[h]), HostFileId{}, {}};
}

HostFile host_no_file(void) {
    return HostFile{INVALID_HANDLE_VALUE, HostFileId{}, {}};
}

int32_t host_read(const HostFile *file, uint8_t *to, uint32_t count, uint16_t *error) {
    DWORD n = 0;
    if (ReadFile(file->handle, to, count, &n, nullptr)) return static_cast<int32_t>(n);
    DWORD why = GetLastError();
    if (why == ERROR_BROKEN_PIPE || why == ERROR_HANDLE_EOF) return 0; // the end
    *error = win32_error_from_code(why, DOP_READ);
    return -1;
}

int32_t host_write(const HostFile *file, const uint8_t *from, uint32_t count, uint16_t *error) {
    DWORD n = 0;
    if (WriteFile(file->handle, from, count, &n, nullptr)) return static_cast<int32_t>(n);
    *error = win32_last_error(DOP_WRITE);
    return *error == DOSERR_DISK_FULL ? 0 : -1;
}

uint16_t host_truncate(const HostFile *file, int64_t position) {
    (void)position; // the file pointer stands there
    return SetEndOfFile(file->handle) ? 0 : win32_last_error(DOP_WRITE);
}

uint16_t host_size(const HostFile *file, int64_t *size) {
    LARGE_INTEGER answer;
    if (!GetFileSizeEx(file->handle, &answer)) return win32_last_error(DOP_SEEK);
    *size = answer.QuadPart;
    return 0;
}

uint16_t host_seek(const HostFile *file, int64_t position) {
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(file->handle, to, nullptr, FILE_BEGIN) ? 0 : win32_last_error(DOP_SEEK);
}

uint16_t host_commit(const HostFile *file, uint8_t mode) {
    // FlushFileBuffers refuses a handle without write access.
    if (!dos_mode_writes(mode)) return 0;
    return FlushFileBuffers(file->handle) ? 0 : win32_last_error(DOP_COMMIT);
}

uint16_t host_handle_time(const HostFile *file, uint16_t *time, uint16_t *date) {
    FILETIME when;
    if (!GetFileTime(file->handle, nullptr, nullptr, &when)) return win32_last_error(DOP_TIME);
    win32_pack_time(&when, time, date);
    return 0;
}

uint16_t host_stamp_time(const HostFile *file, uint16_t time, uint16_t date) {
    FILETIME when;
    if (!win32_unpack_time(time, date, &when)) return 0;
    return SetFileTime(file->handle, nullptr, nullptr, &when) ? 0 : win32_last_error(DOP_CLOSE);
}

uint16_t host_handle_close(const HostFile *file) {
    return CloseHandle(file->handle) ? 0 : win32_last_error(DOP_CLOSE);
}

void host_time_now(uint16_t *time, uint16_t *date) {
    FILETIME when;
    GetSystemTimeAsFileTime(&when);
    win32_pack_time(&when, time, date);
}

bool host_same_file(const HostFile *file, const HostFileId *id) {
    return file->id.volume == id->volume && file->id.index_high == id->index_high &&
           file->id.index_low == id->index_low;
}

void close_own_compatibility_opens(const wchar_t *host_path) {
    HANDLE probe = CreateFileW(host_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(probe, &info);
    CloseHandle(probe);
    if (!known) return;
    HostFileId id = id_of(&info);
    hosted_close_compatibility_opens(&id);
}

int16_t disk_copy_permissions(const char *from, int16_t handle) {
    // A file made in a directory takes the access rules the directory
    // passes on, as the file it replaces did: nothing is copied.
    bool disk = false;
    if (!hosted_file_of(handle, &disk)) return -1;
    HostPath host;
    uint16_t error = hosted_resolve(from, RESOLVE_EXISTING, &host);
    return error ? static_cast<int16_t>(hosted_fail(error)) : 0;
}

bool dos_sharing_unguarded(void) {
    // Windows enforces the share modes itself, on every file system.
    return false;
}

void platform_refuse_share_locks(int host_errno) {
    // The share modes are the system's: no locks here for a test to refuse.
    (void)host_errno;
}
