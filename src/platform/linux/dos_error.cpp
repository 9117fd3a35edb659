// The answers of get extended error: DOS's class, action and locus for each
// code, and the one mapping from Linux errno values to DOS codes.
#include <cerrno>

#include "platform/dos_file.h"
#include "platform/linux/dos_host.h"

namespace {

DosExtendedError last_error = {0, 0, 0, 0};

struct ErrorTriple {
    uint16_t code;
    uint8_t error_class;
    uint8_t action;
    uint8_t locus;
};

// As DOS 3.3 with SHARE answers AH=59h for these codes.
constexpr ErrorTriple TRIPLES[] = {
    {1, 7, 4, 1},   // invalid function (a bad seek origin)
    {2, 8, 3, 2},   // file not found
    {3, 8, 3, 2},   // path not found
    {4, 1, 4, 1},   // too many open files
    {5, 3, 3, 2},   // access denied
    {6, 7, 4, 1},   // invalid handle
    {8, 1, 4, 5},   // insufficient memory
    {12, 7, 4, 1},  // invalid access code
    {15, 8, 3, 2},  // invalid drive
    {16, 3, 3, 2},  // attempt to remove the current directory
    {17, 13, 3, 2}, // not same device
    {18, 8, 3, 2},  // no more files
    {19, 11, 7, 2}, // write protected
    {21, 5, 7, 2},  // drive not ready
    {29, 5, 4, 2},  // write fault
    {30, 5, 4, 2},  // read fault
    {31, 13, 4, 2}, // general failure
    {32, 10, 2, 2}, // sharing violation
    {33, 10, 2, 2}, // lock violation
    {36, 1, 4, 5},  // sharing buffer overflow
    {39, 1, 4, 1},  // disk full
    {80, 12, 3, 2}, // file exists
    {82, 1, 4, 2},  // cannot make directory entry
    {83, 13, 4, 1}, // fail on INT 24h
};

} // namespace

int dos_fail(uint16_t code, uint8_t locus) {
    // A code DOS has no entry for is reported like a general failure.
    ErrorTriple triple = {code, 13, 4, 2};
    for (const ErrorTriple &t : TRIPLES) {
        if (t.code == code) {
            triple = t;
            break;
        }
    }
    last_error.code = code;
    last_error.error_class = triple.error_class;
    last_error.action = triple.action;
    last_error.locus = locus ? locus : triple.locus;
    return -1;
}

uint16_t dos_error_from_errno(int error_number, DosOp op) {
    switch (error_number) {
    case ENOENT:
        return op == DOP_FIND ? DOSERR_NO_MORE_FILES : DOSERR_FILE_NOT_FOUND;
    case ENOTDIR:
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
        if (op == DOP_READ) return DOSERR_READ_FAULT;
        if (op == DOP_WRITE || op == DOP_COMMIT || op == DOP_CLOSE) return DOSERR_WRITE_FAULT;
        return DOSERR_GENERAL_FAILURE;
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

void dos_error_reset(void) {
    last_error = DosExtendedError{0, 0, 0, 0};
}
