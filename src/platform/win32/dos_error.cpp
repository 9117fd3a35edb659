// SPDX-License-Identifier: MIT
// The one mapping from Windows error codes to DOS codes, which the failures
// of the file services record as get extended error's answer
// (hosted/dos_error_state.cpp). Windows keeps DOS's extended error numbers: below 89 a code is
// DOS's own and goes through as it is; the later ones are mapped.
#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/win32/dos_host.h"

namespace {

constexpr DWORD LAST_DOS_CODE = 88; // network write fault; later codes are Windows' own

} // namespace

uint16_t win32_error_from_code(DWORD error, DosOp op) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        if (op == DOP_FIND) return DOSERR_NO_MORE_FILES;
        return op == DOP_LOOKUP ? DOSERR_PATH_NOT_FOUND : DOSERR_FILE_NOT_FOUND;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        // DOS's rename answers an existing target with access denied.
        return op == DOP_RENAME ? DOSERR_ACCESS_DENIED : DOSERR_FILE_EXISTS;
    case ERROR_INVALID_PARAMETER:
        return op == DOP_SEEK ? 1 : DOSERR_GENERAL_FAILURE;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA:
        // No room for a new directory entry, or for data.
        return op == DOP_CREATE || op == DOP_RENAME ? 82 : DOSERR_DISK_FULL;
    case ERROR_OUTOFMEMORY:
    case ERROR_NOT_ENOUGH_MEMORY:
        return DOSERR_INSUFFICIENT_MEMORY;
    // A name Windows cannot take, a path too long, a loop of links: DOS's
    // answer for a path it cannot follow.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME:
        return DOSERR_PATH_NOT_FOUND;
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING:
        return DOSERR_ACCESS_DENIED;
    case ERROR_USER_MAPPED_FILE:
        return DOSERR_SHARING_VIOLATION;
    case ERROR_TOO_MANY_OPEN_FILES:
        return DOSERR_TOO_MANY_OPEN_FILES;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
        return hosted_fault_of(op);
    case ERROR_NOT_READY:
        return DOSERR_DRIVE_NOT_READY;
    default:
        break;
    }
    if (error > 0 && error <= LAST_DOS_CODE) return static_cast<uint16_t>(error);
    return DOSERR_GENERAL_FAILURE;
}

uint16_t win32_last_error(DosOp op) {
    return win32_error_from_code(GetLastError(), op);
}

int win32_fail_last(DosOp op) {
    return hosted_fail(win32_last_error(op));
}
