// SPDX-License-Identifier: MIT
// The one mapping from Linux errno values to DOS codes, which the failures
// of the file services record as get extended error's answer
// (hosted/dos_error_state.cpp).
#include <cerrno>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/linux/dos_host.h"

uint16_t linux_error_from_errno(int error_number, DosOp op) {
    switch (error_number) {
    case ENOENT:
        if (op == DOP_FIND) return DOSERR_NO_MORE_FILES;
        return op == DOP_LOOKUP ? DOSERR_PATH_NOT_FOUND : DOSERR_FILE_NOT_FOUND;
    case ENOTDIR:
    // DOS's own answer for a path too long, and the nearest to a loop of
    // directory links, which DOS cannot have.
    case ENAMETOOLONG:
    case ELOOP:
        return DOSERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return DOSERR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
        return DOSERR_ACCESS_DENIED;
    case EEXIST:
        // DOS's rename answers an existing target with access denied.
        return op == DOP_RENAME ? DOSERR_ACCESS_DENIED : DOSERR_FILE_EXISTS;
    case EBADF:
        return DOSERR_INVALID_HANDLE;
    case ENOMEM:
        return DOSERR_INSUFFICIENT_MEMORY;
    case EXDEV:
        return DOSERR_NOT_SAME_DEVICE;
    case EROFS:
        return DOSERR_WRITE_PROTECTED;
    case EBUSY:
    case ETXTBSY:
        return DOSERR_SHARING_VIOLATION;
    case EAGAIN:
        return DOSERR_LOCK_VIOLATION;
    case ENOLCK:
        return 36; // sharing buffer overflow: SHARE's tables are full
    case ENOSPC:
    case EDQUOT:
        // No room for a new directory entry, or for data.
        return op == DOP_CREATE || op == DOP_RENAME ? 82 : DOSERR_DISK_FULL;
    case EINVAL:
        return op == DOP_SEEK ? 1 : DOSERR_GENERAL_FAILURE;
    case EIO:
    case EPIPE:
        return hosted_fault_of(op);
    default:
        return DOSERR_GENERAL_FAILURE;
    }
}

int linux_fail_errno(DosOp op) {
    return hosted_fail(linux_error_from_errno(errno, op));
}
