// SPDX-License-Identifier: MIT
// DOS handles on Windows and the services that work through them: create,
// create new, open, close, read, write, seek, duplicate, commit and the
// file's date and time, as the disk services of disk.h. A process has
// DOS_MAX_HANDLES handles; 0 to 4 start out as the standard devices (0, 1
// and 2 on the standard handles of the process, 3 and 4 on nothing, like
// NUL). Each handle points at an open-file record, which a duplicate shares.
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
#include "platform/dos_rules.h"
#include "platform/win32/dos_host.h"

namespace {

enum FileKind : uint8_t { KIND_FREE, KIND_DISK, KIND_STREAM, KIND_NUL };

struct HandleFile {
    FileKind kind;
    HANDLE handle;
    uint8_t refs; // handles that point at it
    uint8_t mode; // the DOS open mode
    bool read_only_file;
    // A DOS_REFUSAL_ reason that every change through the handle meets: a
    // file with other names is opened for writing, but never written.
    uint8_t write_refusal;
    // A date set through the handle, written at the close unless a later
    // write makes the close stamp the current time instead.
    bool time_pending;
    uint16_t time;
    uint16_t date;
    int64_t position;
    // The file's identity, to find the opens of one file.
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
};

HandleFile files[DOS_MAX_HANDLES];
int8_t handles[DOS_MAX_HANDLES];
bool ready = false;

HANDLE standard_handle(int h) {
    static const DWORD WHICH[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return GetStdHandle(WHICH[h]);
}

void give_standard_handles(void) {
    for (int h = 0; h < DOS_MAX_HANDLES; ++h) {
        files[h] = HandleFile{};
        files[h].handle = INVALID_HANDLE_VALUE;
        handles[h] = -1;
    }
    for (int h = 0; h < 5; ++h) {
        files[h].kind = h < 3 ? KIND_STREAM : KIND_NUL;
        files[h].handle = h < 3 ? standard_handle(h) : INVALID_HANDLE_VALUE;
        files[h].refs = 1;
        files[h].mode = 0x02;
        handles[h] = static_cast<int8_t>(h);
    }
    ready = true;
}

// The open file of a handle, or null (after recording error 6).
HandleFile *file_of(int16_t handle) {
    if (!ready) give_standard_handles();
    if (handle < 0 || handle >= DOS_MAX_HANDLES || handles[handle] < 0) {
        dos_fail(DOSERR_INVALID_HANDLE);
        return nullptr;
    }
    return &files[handles[handle]];
}

int16_t free_handle(void) {
    if (!ready) give_standard_handles();
    for (int16_t h = 0; h < DOS_MAX_HANDLES; ++h)
        if (handles[h] < 0) return h;
    return -1;
}

int free_file(void) {
    for (int i = 0; i < DOS_MAX_HANDLES; ++i)
        if (files[i].kind == KIND_FREE) return i;
    return -1;
}

// Stamps a pending date and closes the handle. 0, or a DOS error code.
uint16_t release_file(HandleFile *file) {
    uint16_t error = 0;
    if (file->kind == KIND_DISK) {
        FILETIME when;
        if (file->time_pending && dos_unpack_time(file->time, file->date, &when) &&
            !SetFileTime(file->handle, nullptr, nullptr, &when))
            error = dos_last_error(DOP_CLOSE);
        if (!CloseHandle(file->handle) && !error) error = dos_last_error(DOP_CLOSE);
    }
    *file = HandleFile{};
    file->handle = INVALID_HANDLE_VALUE;
    return error;
}

// Fails the call with access denied for a reason of dos_get_refusal.
int16_t refuse(uint8_t reason) {
    dos_note_refusal(reason);
    return static_cast<int16_t>(dos_fail(DOSERR_ACCESS_DENIED));
}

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

// Whether an open of this process already holds the file against mode, as
// SHARE's matrix has it (Windows lets a compatibility open meet a sharing
// mode that DOS would refuse).
bool own_open_conflicts(const BY_HANDLE_FILE_INFORMATION *info, uint8_t mode, bool read_only) {
    for (int slot = 0; slot < DOS_MAX_HANDLES; ++slot) {
        const HandleFile &file = files[slot];
        if (file.kind != KIND_DISK || file.volume != info->dwVolumeSerialNumber ||
            file.index_high != info->nFileIndexHigh || file.index_low != info->nFileIndexLow)
            continue;
        if (dos_share_conflict(mode, file.mode, read_only)) return true;
    }
    return false;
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

// Closes the handle of a failed open or create, removing the file first
// when the create made it.
void abandon(HANDLE handle, bool made) {
    if (made) {
        FILE_DISPOSITION_INFO gone = {TRUE};
        SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
    }
    CloseHandle(handle);
}

// The work of create and open, once the mode is known to be valid: a
// handle, or -1. For create, the file is made if it is missing and cut only
// after the sharing check has let the open through; for an exclusive create
// (create new) an existing entry is error 80. An unchanged open (the dry
// run's) holds and meets the sharing of the open asked for, with its access,
// but the run reads through it only.
int16_t open_file(const char *path, uint8_t mode, bool create, uint16_t attribute,
                  bool exclusive = false, bool unchanged = false) {
    int16_t handle = free_handle();
    if (handle < 0) return static_cast<int16_t>(dos_fail(DOSERR_TOO_MANY_OPEN_FILES));
    DosOp op = create ? DOP_CREATE : DOP_OPEN;
    HostPath host;
    uint16_t error = dos_resolve(path, create ? RESOLVE_CREATE : RESOLVE_EXISTING, &host);
    if (error) return static_cast<int16_t>(dos_fail(error));
    if (exclusive && host.exists) return static_cast<int16_t>(dos_fail(DOSERR_FILE_EXISTS));

    bool read_only = false;
    if (host.exists) {
        uint16_t attributes = dos_attributes_of(host.attributes);
        read_only = attributes & DOS_ATTR_READONLY;
        error =
            create ? dos_rule_create_over(attributes) : dos_rule_open_existing(attributes, mode);
        if (error) return static_cast<int16_t>(dos_fail(error));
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
        return static_cast<int16_t>(dos_fail(dos_error_from_win32(why, op)));
    }
    // What DOS could not have met in the file just opened: anything but a
    // file on a disk, a reparse point put there meanwhile, a file to be
    // written that has other names (writing it would change them), one
    // past the signed 32-bit offsets.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(opened, &info)) {
        error = dos_last_error(op);
        abandon(opened, makes);
        return static_cast<int16_t>(dos_fail(error));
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
        abandon(opened, makes);
        return refuse(refusal);
    }
    // A plain open for writing of a file with other names is let through,
    // but its writes are refused: those names must not change through this one.
    uint8_t write_refusal =
        !create && writes && info.nNumberOfLinks > 1 && !unchanged ? DOS_REFUSAL_HARD_LINKS : 0;
    error = own_open_conflicts(&info, mode, read_only) ? DOSERR_SHARING_VIOLATION : 0;
    if (!error) error = hold_sharing_marker(opened, mode, read_only);
    if (!error && create && !unchanged) error = dos_late_create_failure();
    if (error) {
        abandon(opened, makes);
        return static_cast<int16_t>(dos_fail(error));
    }
    if (create && !unchanged) {
        FILE_BASIC_INFO basic = {};
        DWORD wanted = attribute & DOS_SETTABLE_ATTRIBUTES;
        basic.FileAttributes = wanted ? wanted : FILE_ATTRIBUTE_NORMAL;
        if (!SetEndOfFile(opened) ||
            !SetFileInformationByHandle(opened, FileBasicInfo, &basic, sizeof basic)) {
            error = dos_last_error(op);
            abandon(opened, makes);
            return static_cast<int16_t>(dos_fail(error));
        }
    }
    uint8_t kept_mode = unchanged ? static_cast<uint8_t>(mode & ~DOS_MODE_ACCESS) : mode;
    int slot = free_file(); // there is always one: no more opens than handles
    files[slot] = HandleFile{KIND_DISK,
                             opened,
                             1,
                             kept_mode,
                             read_only,
                             write_refusal,
                             false,
                             0,
                             0,
                             0,
                             info.dwVolumeSerialNumber,
                             info.nFileIndexHigh,
                             info.nFileIndexLow};
    handles[handle] = static_cast<int8_t>(slot);
    return handle;
}

bool same_file(const HandleFile &file, const BY_HANDLE_FILE_INFORMATION &info) {
    return file.kind == KIND_DISK && file.volume == info.dwVolumeSerialNumber &&
           file.index_high == info.nFileIndexHigh && file.index_low == info.nFileIndexLow;
}

} // namespace

int16_t disk_create(const char *path, uint16_t attribute) {
    uint16_t refused = dos_rule_create_attribute(attribute);
    if (refused) return static_cast<int16_t>(dos_fail(refused));
    return open_file(path, DOS_CREATE_MODE, true, attribute);
}

int16_t disk_create_new(const char *path, uint16_t attribute) {
    uint16_t refused = dos_rule_create_attribute(attribute);
    if (refused) return static_cast<int16_t>(dos_fail(refused));
    return open_file(path, DOS_CREATE_MODE, true, attribute, true);
}

int16_t disk_open(const char *path, uint8_t mode) {
    uint16_t refused = dos_rule_open_mode(mode);
    if (refused) return static_cast<int16_t>(dos_fail(refused));
    return open_file(path, mode, false, 0);
}

int16_t disk_open_unchanged(const char *path, uint8_t mode) {
    return open_file(path, mode, false, 0, false, true);
}

int16_t disk_create_unchanged(const char *path) {
    return open_file(path, DOS_CREATE_MODE, true, 0, false, true);
}

uint16_t disk_may_write(int16_t handle) {
    HandleFile *file = file_of(handle);
    if (!file) return DOSERR_INVALID_HANDLE;
    if (!file->write_refusal) return 0;
    dos_note_refusal(file->write_refusal);
    return DOSERR_ACCESS_DENIED;
}

int16_t disk_placeholder(void) {
    int16_t handle = free_handle();
    if (handle < 0) return static_cast<int16_t>(dos_fail(DOSERR_TOO_MANY_OPEN_FILES));
    int slot = free_file();
    files[slot] = HandleFile{};
    files[slot].kind = KIND_NUL;
    files[slot].handle = INVALID_HANDLE_VALUE;
    files[slot].refs = 1;
    files[slot].mode = 0x02;
    handles[handle] = static_cast<int8_t>(slot);
    return handle;
}

int16_t disk_close(int16_t handle) {
    HandleFile *file = file_of(handle);
    if (!file) return -1;
    handles[handle] = -1;
    uint16_t error = 0;
    if (--file->refs == 0) error = release_file(file);
    return error ? static_cast<int16_t>(dos_fail(error)) : 0;
}

int32_t disk_read(int16_t handle, void *buffer, uint16_t count) {
    HandleFile *file = file_of(handle);
    if (!file) return -1;
    if (!dos_mode_reads(file->mode)) return dos_fail(DOSERR_ACCESS_DENIED);
    if (file->kind == KIND_NUL) return 0;
    // A file that another program made grow past 2 GiB while it was open
    // ends there: a signed 32-bit position addresses no further.
    if (file->kind == KIND_DISK) {
        int64_t position = file->position;
        if (static_cast<uint64_t>(position) + count > INT32_MAX)
            count = position >= INT32_MAX ? 0 : static_cast<uint16_t>(INT32_MAX - position);
    }
    uint8_t *to = static_cast<uint8_t *>(buffer);
    DWORD done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!ReadFile(file->handle, to + done, count - done, &n, nullptr)) {
            DWORD why = GetLastError();
            if (why == ERROR_BROKEN_PIPE || why == ERROR_HANDLE_EOF) break; // the end
            file->position += done;
            return dos_fail(dos_error_from_win32(why, DOP_READ));
        }
        if (n == 0) break;
        done += n;
        if (file->kind == KIND_STREAM) break; // a device gives what it has
    }
    file->position += done;
    return static_cast<int32_t>(done);
}

int32_t disk_write(int16_t handle, const void *buffer, uint16_t count) {
    HandleFile *file = file_of(handle);
    if (!file) return -1;
    if (!dos_mode_writes(file->mode)) return dos_fail(DOSERR_ACCESS_DENIED);
    if (file->write_refusal) return refuse(file->write_refusal);
    if (file->kind == KIND_NUL) return count;
    if (file->kind == KIND_DISK) file->time_pending = false; // the close stamps the time now
    if (count == 0) {
        if (file->kind != KIND_DISK) return 0;
        if (!SetEndOfFile(file->handle)) return dos_fail_last(DOP_WRITE);
        return 0;
    }
    // No file grows past what a signed 32-bit position addresses: the rest
    // does not fit, as on a full disk.
    DWORD wanted = count;
    int64_t position = file->kind == KIND_DISK ? file->position : 0;
    if (static_cast<uint64_t>(position) + wanted > INT32_MAX)
        wanted = position >= INT32_MAX ? 0 : static_cast<DWORD>(INT32_MAX - position);
    const uint8_t *from = static_cast<const uint8_t *>(buffer);
    DWORD done = 0;
    while (done < wanted) {
        DWORD n = 0;
        if (!WriteFile(file->handle, from + done, wanted - done, &n, nullptr)) {
            uint16_t code = dos_last_error(DOP_WRITE);
            // A full disk is no error to DOS: the count tells.
            if (code == DOSERR_DISK_FULL) break;
            file->position += done;
            return dos_fail(code);
        }
        if (n == 0) break;
        done += n;
    }
    file->position += done;
    return static_cast<int32_t>(done);
}

int32_t disk_seek(int16_t handle, int32_t offset, uint8_t origin) {
    HandleFile *file = file_of(handle);
    if (!file) return -1;
    if (origin > DOS_SEEK_END) return dos_fail(1); // invalid function
    if (file->kind != KIND_DISK) return 0;
    int64_t base = 0;
    if (origin == DOS_SEEK_CUR) {
        base = file->position;
    } else if (origin == DOS_SEEK_END) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file->handle, &size)) return dos_fail_last(DOP_SEEK);
        base = size.QuadPart;
    }
    // A position before the start, or beyond what the signed 32-bit answer
    // can tell from failure, is refused rather than wrapped.
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return dos_fail(1);
    LARGE_INTEGER to;
    to.QuadPart = target;
    if (!SetFilePointerEx(file->handle, to, nullptr, FILE_BEGIN)) return dos_fail_last(DOP_SEEK);
    file->position = target;
    return static_cast<int32_t>(target);
}

int16_t disk_dup(int16_t handle) {
    HandleFile *file = file_of(handle);
    if (!file) return -1;
    int16_t copy = free_handle();
    if (copy < 0) return static_cast<int16_t>(dos_fail(DOSERR_TOO_MANY_OPEN_FILES));
    handles[copy] = handles[handle];
    ++file->refs;
    return copy;
}

int16_t disk_commit(int16_t handle) {
    HandleFile *file = file_of(handle);
    if (!file) return -1;
    if (file->kind != KIND_DISK || !dos_mode_writes(file->mode)) return 0;
    if (!FlushFileBuffers(file->handle)) return static_cast<int16_t>(dos_fail_last(DOP_COMMIT));
    return 0;
}

int16_t disk_get_file_time(int16_t handle, uint16_t *time, uint16_t *date) {
    HandleFile *file = file_of(handle);
    if (!file) return -1;
    if (file->time_pending) {
        *time = file->time;
        *date = file->date;
        return 0;
    }
    FILETIME when;
    GetSystemTimeAsFileTime(&when); // a device is dated now
    if (file->kind == KIND_DISK && !GetFileTime(file->handle, nullptr, nullptr, &when))
        return static_cast<int16_t>(dos_fail_last(DOP_TIME));
    dos_pack_time(&when, time, date);
    return 0;
}

int16_t disk_set_file_time(int16_t handle, uint16_t time, uint16_t date) {
    HandleFile *file = file_of(handle);
    if (!file) return -1;
    if (file->kind != KIND_DISK) return 0;
    if (file->write_refusal) return refuse(file->write_refusal);
    file->time_pending = true;
    file->time = time;
    file->date = date;
    return 0;
}

void close_own_compatibility_opens(const wchar_t *host_path) {
    if (!ready) return;
    HANDLE probe = CreateFileW(host_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = GetFileInformationByHandle(probe, &info);
    CloseHandle(probe);
    if (!known) return;
    for (int slot = 0; slot < DOS_MAX_HANDLES; ++slot) {
        HandleFile *file = &files[slot];
        if (!same_file(*file, info) || !dos_mode_compatible(file->mode)) continue;
        for (int h = 0; h < DOS_MAX_HANDLES; ++h)
            if (handles[h] == slot) handles[h] = -1;
        release_file(file);
    }
}

int16_t disk_copy_permissions(const char *from, int16_t handle) {
    // A file made in a directory takes the access rules the directory
    // passes on, as the file it replaces did: nothing is copied.
    HandleFile *file = file_of(handle);
    if (!file) return -1;
    HostPath host;
    uint16_t error = dos_resolve(from, RESOLVE_EXISTING, &host);
    return error ? static_cast<int16_t>(dos_fail(error)) : 0;
}

void platform_reset_files(void) {
    if (ready) {
        for (int h = 0; h < DOS_MAX_HANDLES; ++h) {
            if (handles[h] < 0) continue;
            HandleFile *file = &files[handles[h]];
            handles[h] = -1;
            if (--file->refs == 0) release_file(file);
        }
    }
    give_standard_handles();
    dos_error_reset();
    dos_dta_reset();
    dos_set_dry_run(false); // a fresh process writes to the disk
}

bool dos_sharing_unguarded(void) {
    // Windows enforces the share modes itself, on every file system.
    return false;
}

void platform_refuse_share_locks(int host_errno) {
    // The share modes are the system's: no locks here for a test to refuse.
    (void)host_errno;
}
