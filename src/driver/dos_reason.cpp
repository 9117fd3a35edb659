// SPDX-License-Identifier: MIT
// Words for DOS's extended error codes and the file layer's own codes.
#include "driver/dos_reason.h"

#include "filelayer/file_ops.h"
#include "host_traits.h" // this build's host: HOST_MAPS_DRIVES, ...
#include "platform/dos_file.h"

namespace {

struct ReasonEntry {
    uint16_t code;
    const char *words;
};

const ReasonEntry REASONS[] = {
    {DOSERR_FILE_NOT_FOUND, "file not found"},
    {DOSERR_PATH_NOT_FOUND, "path not found"},
    {DOSERR_TOO_MANY_OPEN_FILES, "too many open files"},
    {DOSERR_ACCESS_DENIED, "access denied"},
    {DOSERR_INVALID_HANDLE, "invalid handle"},
    {DOSERR_INSUFFICIENT_MEMORY, "insufficient memory"},
    {DOSERR_INVALID_ACCESS, "invalid access code"},
    {DOSERR_INVALID_DRIVE, "invalid drive"},
    {DOSERR_NOT_SAME_DEVICE, "not same device"},
    {DOSERR_NO_MORE_FILES, "no more files"},
    {DOSERR_WRITE_PROTECTED, "write protected"},
    {DOSERR_DRIVE_NOT_READY, "drive not ready"},
    {DOSERR_WRITE_FAULT, "write fault"},
    {DOSERR_READ_FAULT, "read fault"},
    {DOSERR_GENERAL_FAILURE, "general failure"},
    {DOSERR_SHARING_VIOLATION, "sharing violation"},
    {DOSERR_LOCK_VIOLATION, "lock violation"},
    {36, "sharing buffer overflow"},
    // 39 is both DOS's code for a full disk and the layer's short write.
    {FE_SHORT_WRITE, "disk full"},
    {FE_SHORT_READ, "unexpected end of file"},
    // 41 also stands for DOS error 83, a failure the critical-error handler
    // failed; a missing file buffer is what it means far more often.
    {FE_NO_MEMORY, "insufficient memory"},
    {DOSERR_FILE_EXISTS, "file exists"},
    {82, "cannot make directory entry"},
    {DOSERR_FAIL_ON_INT24, "critical error"},
};

} // namespace

const char *dos_reason(uint16_t code) {
    for (const ReasonEntry &entry : REASONS)
        if (entry.code == code) return entry.words;
    return nullptr;
}

const char *dos_refusal_reason(uint8_t reason) {
    if (!HOST_REFUSES) return nullptr;
    switch (reason) {
    case DOS_REFUSAL_SYMLINK:
        return "a symbolic link";
    case DOS_REFUSAL_HARD_LINKS:
        return "a file with more than one link";
    case DOS_REFUSAL_NOT_FILE:
        return "not a regular file";
    case DOS_REFUSAL_TOO_LARGE:
        return "larger than 2 GiB";
    case DOS_REFUSAL_FOREIGN_LINK:
        return "a link out of the drive that another account controls";
    default:
        return nullptr;
    }
}
