// SPDX-License-Identifier: MIT
// The state of get extended error, answered from DOS's table
// (dos_error_table.h), and the one mapping from Linux errno values to DOS
// codes.
#include <cerrno>

#include "platform/disk.h"
#include "platform/dos_error_table.h"
#include "platform/dos_file.h"
#include "platform/linux/dos_host.h"

namespace {

DosExtendedError last_error = {0, 0, 0, 0};
uint8_t pending_refusal = DOS_REFUSAL_NONE; // for the next dos_fail
uint8_t last_refusal = DOS_REFUSAL_NONE;    // of the last failure

} // namespace

int dos_fail(uint16_t code, uint8_t locus) {
    last_error = dos_error_answer(code);
    if (locus) last_error.locus = locus;
    last_refusal = pending_refusal;
    pending_refusal = DOS_REFUSAL_NONE;
    return -1;
}

void dos_note_refusal(uint8_t reason) {
    pending_refusal = reason;
}

uint8_t dos_get_refusal(void) {
    return last_refusal;
}

uint16_t dos_error_from_errno(int error_number, DosOp op) {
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
        // A change of the disk (data, a directory entry, attributes) that
        // failed is a write fault; every other call only read it.
        switch (op) {
        case DOP_CREATE:
        case DOP_CLOSE:
        case DOP_WRITE:
        case DOP_COMMIT:
        case DOP_DELETE:
        case DOP_RENAME:
        case DOP_SET_ATTR:
            return DOSERR_WRITE_FAULT;
        default:
            return DOSERR_READ_FAULT;
        }
    default:
        return DOSERR_GENERAL_FAILURE;
    }
}

int dos_fail_errno(DosOp op) {
    return dos_fail(dos_error_from_errno(errno, op));
}

void dos_get_extended_error(DosExtendedError *out) {
    *out = last_error;
}

void disk_set_error(const DosExtendedError *answer) {
    last_error = *answer;
    last_refusal = pending_refusal; // a name the path resolution refused
    pending_refusal = DOS_REFUSAL_NONE;
}

void dos_error_reset(void) {
    last_error = DosExtendedError{0, 0, 0, 0};
    pending_refusal = last_refusal = DOS_REFUSAL_NONE;
}
