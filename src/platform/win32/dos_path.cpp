// SPDX-License-Identifier: MIT
// What the walk of a DOS path (hosted/dos_walk.cpp) asks of the Windows
// tree: a drive letter is Windows' own drive unless the program mapped it
// onto a directory (--drive, --dosbox-conf, KSTPACK_DRIVE_X), as for a host
// whose drives are directories mounted into an emulator.
//
// A component matches the entry whose long name equals it, ASCII letters
// folded as DOS folds them; an entry reached only through its short alias
// (LONGNA~1.TXT) is not the one DOS would see, so it does not match. Names
// Windows takes as devices (CON, NUL, COM1, ...) are refused, as a device
// is no file; the parser already refuses "\\?\" (an empty name) and
// "name:stream" (a character DOS forbids).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <aclapi.h>

#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/dos_system.h"
#include "platform/win32/dos_host.h"

namespace {

wchar_t fold(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool set_path(HostPath *out, size_t *used, const wchar_t *from, size_t length) {
    if (length >= HOST_PATH_MAX) return false;
    wmemcpy(out->path, from, length);
    out->path[length] = L'\0';
    *used = length;
    return true;
}

// Appends "\" and name to the path of out. False when it does not fit.
bool append_wide(HostPath *out, size_t *used, const wchar_t *name, size_t length) {
    if (*used + 1 + length >= HOST_PATH_MAX) return false;
    out->path[(*used)++] = L'\\';
    wmemcpy(out->path + *used, name, length);
    *used += length;
    out->path[*used] = L'\0';
    return true;
}

bool append_ascii(HostPath *out, size_t *used, const char *name, size_t length) {
    wchar_t wide[DOS_NAME_MAX + 1];
    if (length > DOS_NAME_MAX) return false;
    for (size_t i = 0; i < length; ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    return append_wide(out, used, wide, length);
}

// The entry of directory that matches the component: 0 with its long name
// in found and its attributes, ERROR_FILE_NOT_FOUND when none does, or the
// Windows error of looking.
DWORD find_entry(const wchar_t *directory, const char *component, size_t length, wchar_t *found,
                 DWORD *attributes) {
    HostPath probe;
    size_t used;
    if (!set_path(&probe, &used, directory, wcslen(directory)) ||
        !append_ascii(&probe, &used, component, length))
        return ERROR_FILENAME_EXCED_RANGE;
    WIN32_FIND_DATAW data;
    HANDLE search =
        FindFirstFileExW(probe.path, FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND
                                                                             : error;
    }
    FindClose(search);
    if (!win32_name_equal(data.cFileName, component, length)) return ERROR_FILE_NOT_FOUND;
    wmemcpy(found, data.cFileName, length);
    found[length] = L'\0';
    *attributes = data.dwFileAttributes;
    return 0;
}

// True when path starts with the first length characters of root and goes
// on with a separator or ends there, letters compared as Windows does.
bool lies_under(const wchar_t *path, const wchar_t *root, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (fold(path[i]) != fold(root[i])) return false;
    return path[length] == L'\\' || path[length] == L'\0';
}

// The current directory without a trailing separator ("C:" for "C:\").
bool current_directory(wchar_t *cwd) {
    DWORD n = GetCurrentDirectoryW(HOST_PATH_MAX, cwd);
    if (n == 0 || n >= HOST_PATH_MAX) return false;
    while (n > 0 && cwd[n - 1] == L'\\')
        cwd[--n] = L'\0';
    return true;
}

// How much of a Windows path is its volume's root: "C:", or "\\server\share".
size_t volume_part(const wchar_t *path) {
    if (path[0] && path[1] == L':') return 2;
    if (path[0] != L'\\' || path[1] != L'\\') return 0;
    size_t i = 2;
    for (int separators = 0; path[i]; ++i)
        if (path[i] == L'\\' && ++separators == 2) break;
    return i;
}

// The current drive: the mapped drive whose directory holds cwd (the
// deepest of several), else cwd's own drive letter (0 on a UNC share);
// *root_part is how much of cwd is that drive's root.
char current_drive(const wchar_t *cwd, size_t *root_part) {
    char drive = 0;
    bool mapped = false;
    for (char d = 'A'; d <= 'Z'; ++d) {
        size_t length;
        const wchar_t *root = hosted_drive_root_trimmed(d, &length);
        if (root && lies_under(cwd, root, length) && (!mapped || length > *root_part)) {
            drive = d;
            mapped = true;
            *root_part = length;
        }
    }
    if (mapped) return drive;
    *root_part = volume_part(cwd);
    if (*root_part == 2) return static_cast<char>(fold(cwd[0]));
    return 0;
}

// Where a parsed path starts, in out (without a trailing separator): a
// rooted path at its drive's root, another at the current directory when
// that lies in the drive, else at the drive's root; ".." climbs no higher
// than the root. 0, or a DOS error code.
uint16_t start_of(const DosPath *parsed, HostPath *out, size_t *used) {
    wchar_t cwd[HOST_PATH_MAX];
    if (!current_directory(cwd)) return DOSERR_PATH_NOT_FOUND;
    size_t root_part = 0;
    char cwd_drive = current_drive(cwd, &root_part);
    char drive = parsed->drive ? parsed->drive : cwd_drive;
    wchar_t own_root[3] = {static_cast<wchar_t>(drive), L':', L'\0'};
    size_t root_length = 0;
    const wchar_t *root = drive ? hosted_drive_root_trimmed(drive, &root_length) : nullptr;
    if (drive && !root) {
        if (hosted_drive_mapped_away(drive)) return DOSERR_PATH_NOT_FOUND;
        // MS-DOS 4.00 answers "path not found" for a drive that is not there.
        if (!(GetLogicalDrives() & (1u << (drive - 'A')))) return DOSERR_PATH_NOT_FOUND;
        root = own_root;
        root_length = 2;
    } else if (!drive) {
        root = cwd; // a UNC share
        root_length = root_part;
    }
    out->drive = drive;
    // Each drive's current directory is where the starting directory lies
    // in it, as on Linux: with C: and D: both holding it (D: mapped onto a
    // directory of C:), C:NAME is beside it too, not at C:'s root.
    bool cwd_on_drive = lies_under(cwd, root, root_length);
    if (parsed->rooted || !cwd_on_drive)
        return set_path(out, used, root, root_length) ? 0 : DOSERR_PATH_NOT_FOUND;
    size_t length = wcslen(cwd);
    for (int i = 0; i < parsed->climbs && length > root_length; ++i)
        while (length > root_length && cwd[--length] != L'\\') {
        }
    return set_path(out, used, cwd, length) ? 0 : DOSERR_PATH_NOT_FOUND;
}

// A directory path as Windows takes it: "C:" is the drive's current
// directory to Windows, so a root gets its separator.
void finish_directory(HostPath *out, size_t used) {
    if (used >= 1 && out->path[used - 1] == L':' && used + 1 < HOST_PATH_MAX) {
        out->path[used] = L'\\';
        out->path[used + 1] = L'\0';
    }
}

// value made absolute now (a copy from malloc), or null.
wchar_t *absolute(const wchar_t *value) {
    wchar_t full[HOST_PATH_MAX];
    DWORD n = GetFullPathNameW(value, HOST_PATH_MAX, full, nullptr);
    if (n == 0 || n >= HOST_PATH_MAX) return nullptr;
    wchar_t *copy = static_cast<wchar_t *>(malloc((n + 1) * sizeof(wchar_t)));
    if (copy) wmemcpy(copy, full, n + 1);
    return copy;
}

// The SID of the run's own account, looked up once; null when it cannot be.
PSID own_account(void) {
    static bool looked = false;
    alignas(8) static unsigned char room[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    static PSID sid = nullptr;
    if (looked) return sid;
    looked = true;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD needed = 0;
    if (GetTokenInformation(token, TokenUser, room, sizeof room, &needed))
        sid = reinterpret_cast<TOKEN_USER *>(room)->User.Sid;
    CloseHandle(token);
    return sid;
}

// Whether the run trusts an account with the layout: its own, or the
// system's (the Administrators, LocalSystem, TrustedInstaller).
bool trusted_account(PSID owner) {
    PSID own = own_account();
    if ((own && EqualSid(owner, own)) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
        IsWellKnownSid(owner, WinLocalSystemSid))
        return true;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID installer = nullptr;
    if (!AllocateAndInitializeSid(&nt, 6, SECURITY_SERVICE_ID_BASE_RID, 956008885, 3418522649u,
                                  1831038044, 1853292631, 2271478464u, 0, 0, &installer))
        return false;
    bool same = EqualSid(owner, installer);
    FreeSid(installer);
    return same;
}

// Whether the entry at path (a link itself when of_link) belongs to an
// account the run trusts; false when its owner cannot be read.
bool owner_trusted(const wchar_t *path, bool of_link) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (of_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE handle =
        CreateFileW(path, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool trusted = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                   nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
                   owner && trusted_account(owner);
    if (descriptor) LocalFree(descriptor);
    CloseHandle(handle);
    return trusted;
}

// Where path leads with every link followed, as a plain Windows path
// without a trailing separator ("C:" for a root); false when unknown.
bool final_path(const wchar_t *path, wchar_t *out) {
    HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    wchar_t full[HOST_PATH_MAX + 8];
    DWORD n = GetFinalPathNameByHandleW(handle, full, HOST_PATH_MAX + 8, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (n == 0 || n >= HOST_PATH_MAX + 8) return false;
    size_t skip = 0;
    if (wcsncmp(full, L"\\\\?\\UNC\\", 8) == 0) { // \\?\UNC\server\share: \\server\share
        skip = 6;
        full[6] = L'\\';
    } else if (wcsncmp(full, L"\\\\?\\", 4) == 0) {
        skip = 4;
    }
    const wchar_t *plain = full + skip;
    size_t length = wcslen(plain);
    if (length >= HOST_PATH_MAX) return false;
    while (length > 0 && plain[length - 1] == L'\\')
        --length;
    wmemcpy(out, plain, length);
    out[length] = L'\0';
    return true;
}

} // namespace

bool win32_narrow(const wchar_t *wide, char *out, size_t room) {
    int n =
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, static_cast<int>(room), nullptr, nullptr);
    return n > 0;
}

bool win32_widen(const char *narrow, wchar_t *out, size_t room) {
    int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow, -1, out, static_cast<int>(room));
    return n > 0;
}

bool win32_full_upper(const wchar_t *path, wchar_t *out, size_t room) {
    DWORD n = GetFullPathNameW(path, static_cast<DWORD>(room), out, nullptr);
    if (n == 0 || n >= room) return false;
    for (DWORD i = 0; i < n; ++i)
        out[i] = fold(out[i]);
    return true;
}

bool win32_device_name(const char *name, size_t length) {
    static const char *const DEVICES[] = {"CON",    "PRN",    "AUX",    "NUL",
                                          "CLOCK$", "CONIN$", "CONOUT$"};
    size_t base = 0;
    while (base < length && name[base] != '.')
        ++base;
    // Trailing blanks are dropped by Windows too: "NUL .TXT" is NUL.
    while (base > 0 && name[base - 1] == ' ')
        --base;
    char upper[DOS_NAME_MAX + 1];
    if (base > DOS_NAME_MAX) return false;
    for (size_t i = 0; i < base; ++i)
        upper[i] = dos_upper(name[i]);
    upper[base] = '\0';
    for (const char *device : DEVICES)
        if (strcmp(upper, device) == 0) return true;
    bool numbered = base == 4 && (memcmp(upper, "COM", 3) == 0 || memcmp(upper, "LPT", 3) == 0);
    return numbered && upper[3] >= '0' && upper[3] <= '9';
}

HostChar *host_absolute_copy(const char *value) {
    wchar_t wide[HOST_PATH_MAX];
    return win32_widen(value, wide, HOST_PATH_MAX) ? absolute(wide) : nullptr;
}

const HostChar *host_name_now(const char *value) {
    static wchar_t read_now[HOST_PATH_MAX];
    return win32_widen(value, read_now, HOST_PATH_MAX) ? read_now : nullptr;
}

uint16_t host_mapping_root(const char *directory, HostChar **root) {
    wchar_t wide[HOST_PATH_MAX];
    if (!win32_widen(directory, wide, HOST_PATH_MAX)) return DOSERR_PATH_NOT_FOUND;
    *root = absolute(wide);
    if (!*root) return DOSERR_PATH_NOT_FOUND;
    DWORD attributes = GetFileAttributesW(*root);
    uint16_t error = 0;
    if (attributes == INVALID_FILE_ATTRIBUTES)
        error = win32_last_error(DOP_LOOKUP);
    else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        error = DOSERR_PATH_NOT_FOUND;
    // A device (NUL answers "bad device type", \\.\ names a general
    // failure) or anything else that leads to no directory: path not
    // found, as the Linux host says it.
    if (error && error != DOSERR_ACCESS_DENIED && error != DOSERR_DRIVE_NOT_READY)
        error = DOSERR_PATH_NOT_FOUND;
    if (error) {
        free(*root);
        *root = nullptr;
    }
    return error;
}

bool host_drive_own(char drive) {
    return (GetLogicalDrives() & (1u << (drive - 'A'))) != 0;
}

bool dos_drives_mapped(void) {
    // Any drive may be mapped onto a directory, as for an emulator's mounts.
    return true;
}

bool win32_name_equal(const wchar_t *name, const char *component, size_t length) {
    if (wcslen(name) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = name[i];
        if (c > 0x7F || dos_upper(static_cast<char>(c)) != dos_upper(component[i])) return false;
    }
    return true;
}

uint16_t host_walk_start(const DosPath *parsed, HostPath *out, size_t *used) {
    out->attributes = 0;
    return start_of(parsed, out, used);
}

uint16_t host_walk_name_refused(const char *name, size_t length) {
    if (!win32_device_name(name, length)) return 0;
    hosted_note_refusal(DOS_REFUSAL_DEVICE);
    return DOSERR_ACCESS_DENIED;
}

uint16_t host_walk_lookup(HostPath *out, size_t *used, const char *name, size_t length,
                          WalkEntry *entry) {
    wchar_t found[DOS_NAME_MAX + 1];
    DWORD attributes = 0;
    DWORD error = find_entry(out->path, name, length, found, &attributes);
    if (error == ERROR_FILE_NOT_FOUND) return HOST_WALK_MISSING;
    if (error) return win32_error_from_code(error, DOP_LOOKUP);
    if (!append_wide(out, used, found, length)) return DOSERR_PATH_NOT_FOUND;
    out->attributes = attributes;
    entry->directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry->link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return 0;
}

// Unlike on Linux only the holder's owner is asked, not who else may write it.
void host_walk_link_facts(const HostPath *out, size_t parent_length, LinkFacts *facts) {
    facts->leads_out = true; // on a UNC share, or where it leads cannot be told
    size_t root_length = 2;
    wchar_t own_root[3] = {static_cast<wchar_t>(out->drive), L':', L'\0'};
    const wchar_t *root =
        out->drive ? hosted_drive_root_trimmed(out->drive, &root_length) : nullptr;
    if (out->drive && !root) {
        root = own_root; // Windows' own drive
        root_length = 2;
    }
    wchar_t given[HOST_PATH_MAX], real_root[HOST_PATH_MAX], real[HOST_PATH_MAX];
    if (root && root_length + 2 < HOST_PATH_MAX) {
        wmemcpy(given, root, root_length);
        given[root_length] = L'\\'; // "C:" alone is the drive's current directory
        given[root_length + 1] = L'\0';
        if (final_path(given, real_root) && final_path(out->path, real))
            facts->leads_out = !lies_under(real, real_root, wcslen(real_root));
    }
    facts->link_trusted = owner_trusted(out->path, true);
    wchar_t holder[HOST_PATH_MAX];
    if (parent_length + 2 < HOST_PATH_MAX) {
        wmemcpy(holder, out->path, parent_length);
        holder[parent_length] = L'\\';
        holder[parent_length + 1] = L'\0';
        facts->holder_trusted = owner_trusted(holder, false);
    }
}

bool host_walk_append(HostPath *out, size_t *used, const char *name, size_t length) {
    return append_ascii(out, used, name, length);
}

bool host_walk_append_kept(const HostPath *kept, HostPath *out, size_t *used, const char *name,
                           size_t length) {
    const wchar_t *slash = kept ? wcsrchr(kept->path, L'\\') : nullptr;
    if (!slash || length > DOS_NAME_MAX) return false;
    size_t directory = static_cast<size_t>(slash - kept->path);
    wchar_t upper[DOS_NAME_MAX + 1];
    for (size_t k = 0; k <= length; ++k)
        upper[k] = static_cast<wchar_t>(static_cast<unsigned char>(dos_upper(name[k])));
    if (directory != *used || _wcsnicmp(kept->path, out->path, directory) != 0 ||
        _wcsicmp(slash + 1, upper) != 0)
        return false;
    return append_wide(out, used, slash + 1, length);
}

void host_walk_end(HostPath *out, size_t used, WalkEnd end) {
    if (end != WALK_AT_ENTRY) finish_directory(out, used);
    if (end == WALK_AT_START) out->attributes = FILE_ATTRIBUTE_DIRECTORY;
}

void dos_host_directory_name(const char *dos_directory, char *room, uint16_t size) {
    room[0] = '\0';
    static HostPath host;
    if (!dos_directory || !*dos_directory) {
        DWORD n = GetCurrentDirectoryW(HOST_PATH_MAX, host.path);
        if (n == 0 || n >= HOST_PATH_MAX || !win32_narrow(host.path, room, size)) room[0] = '\0';
        return;
    }
    if (hosted_resolve(dos_directory, RESOLVE_DIRECTORY, &host) == 0 &&
        win32_narrow(host.path, room, size))
        return;
    snprintf(room, size, "%s", dos_directory);
}
