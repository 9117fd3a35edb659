// SPDX-License-Identifier: MIT
// Words for DOS's extended error codes (DOS 4's list, 1 to 88), for the file
// layer's own conditions and for DOS's critical-error codes. The layer
// stores its conditions under numbers that DOS uses too (39, 40, 41 and 41
// plus a critical-error code), so the words are chosen by the cause's kind,
// never by the number alone.
#include "driver/dos_reason.h"

#include "filelayer/retry.h"
#include "host_traits.h" // this build's host: HOST_MAPS_DRIVES, ...
#include "platform/dos_file.h"

namespace {

// DOS_WORDS[code - 1]; null where DOS reserves the code.
const char *const DOS_WORDS[CAUSE_LAST_DOS_CODE] = {
    "invalid function",                        // 1
    "file not found",                          // 2
    "path not found",                          // 3
    "too many open files",                     // 4
    "access denied",                           // 5
    "invalid handle",                          // 6
    "memory control blocks destroyed",         // 7
    "insufficient memory",                     // 8
    "invalid memory block address",            // 9
    "invalid environment",                     // 10
    "invalid format",                          // 11
    "invalid access code",                     // 12
    "invalid data",                            // 13
    nullptr,                                   // 14
    "invalid drive",                           // 15
    "attempt to remove the current directory", // 16
    "not same device",                         // 17
    "no more files",                           // 18
    "write protected",                         // 19
    "unknown unit",                            // 20
    "drive not ready",                         // 21
    "unknown command",                         // 22
    "data error (CRC)",                        // 23
    "bad request structure length",            // 24
    "seek error",                              // 25
    "unknown media type",                      // 26
    "sector not found",                        // 27
    "printer out of paper",                    // 28
    "write fault",                             // 29
    "read fault",                              // 30
    "general failure",                         // 31
    "sharing violation",                       // 32
    "lock violation",                          // 33
    "invalid disk change",                     // 34
    "FCB unavailable",                         // 35
    "sharing buffer overflow",                 // 36
    "code page mismatch",                      // 37
    "out of input",                            // 38
    "disk full",                               // 39
    nullptr,                                   // 40
    nullptr,                                   // 41
    nullptr,                                   // 42
    nullptr,                                   // 43
    nullptr,                                   // 44
    nullptr,                                   // 45
    nullptr,                                   // 46
    nullptr,                                   // 47
    nullptr,                                   // 48
    nullptr,                                   // 49
    "network request not supported",           // 50
    "remote computer not listening",           // 51
    "duplicate name on network",               // 52
    "network path not found",                  // 53
    "network busy",                            // 54
    "network device no longer exists",         // 55
    "network command limit reached",           // 56
    "network adapter hardware error",          // 57
    "incorrect response from network",         // 58
    "unexpected network error",                // 59
    "incompatible remote adapter",             // 60
    "print queue full",                        // 61
    "no space for print file",                 // 62
    "print file deleted",                      // 63
    "network name deleted",                    // 64
    "network access denied",                   // 65
    "network device type incorrect",           // 66
    "network name not found",                  // 67
    "network name limit exceeded",             // 68
    "network session limit exceeded",          // 69
    "sharing temporarily paused",              // 70
    "network request not accepted",            // 71
    "print or disk redirection paused",        // 72
    nullptr,                                   // 73
    nullptr,                                   // 74
    nullptr,                                   // 75
    nullptr,                                   // 76
    nullptr,                                   // 77
    nullptr,                                   // 78
    nullptr,                                   // 79
    "file exists",                             // 80
    nullptr,                                   // 81
    "cannot make directory entry",             // 82
    "critical error answered Fail",            // 83
    "too many redirections",                   // 84
    "duplicate redirection",                   // 85
    "invalid password",                        // 86
    "invalid parameter",                       // 87
    "network write fault",                     // 88
};

// The DOS codes of causes that pass by themselves.
const uint16_t PASSING_DOS_CODES[] = {
    DOSERR_SHARING_VIOLATION,
    DOSERR_LOCK_VIOLATION,
    36, // sharing buffer overflow: SHARE's table is full for now
    54, // network busy
    70, // sharing temporarily paused
    72, // redirection paused
    // A critical error answered Fail whose code nobody saw: as the retries
    // take it, one that may pass.
    DOSERR_FAIL_ON_INT24,
};

// The layer's conditions, by kind (FK_DOS and FK_CRITICAL are worded above
// and below). A short write is a full disk, as DOS's 39 is: one cause.
const char *const CONDITION_WORDS[FK_KIND_COUNT] = {
    nullptr,                       // FK_DOS
    "unexpected end of file",      // FK_SHORT_READ
    "disk full",                   // FK_SHORT_WRITE
    "no memory for a file buffer", // FK_NO_BUFFER
    nullptr,                       // FK_CRITICAL
};

// CRITICAL_WORDS[code], DOS's critical-error codes.
const char *const CRITICAL_WORDS[CAUSE_LAST_CRITICAL + 1] = {
    "write protected (critical error)",              // 00h
    "unknown unit (critical error)",                 // 01h
    "drive not ready (critical error)",              // 02h
    "unknown command (critical error)",              // 03h
    "data error (critical error)",                   // 04h
    "bad request structure length (critical error)", // 05h
    "seek error (critical error)",                   // 06h
    "unknown media type (critical error)",           // 07h
    "sector not found (critical error)",             // 08h
    "printer out of paper (critical error)",         // 09h
    "write fault (critical error)",                  // 0Ah
    "read fault (critical error)",                   // 0Bh
    "general failure (critical error)",              // 0Ch: SHARE's conflicts
    "sharing violation (critical error)",            // 0Dh
    "lock violation (critical error)",               // 0Eh
    "invalid disk change (critical error)",          // 0Fh
};

} // namespace

bool cause_reserved(uint16_t code) {
    return code >= 1 && code <= CAUSE_LAST_DOS_CODE && DOS_WORDS[code - 1] == nullptr;
}

const char *cause_words(FileCause cause) {
    switch (cause.kind) {
    case FK_SHORT_READ:
    case FK_SHORT_WRITE:
    case FK_NO_BUFFER:
        return CONDITION_WORDS[cause.kind];
    case FK_CRITICAL:
        return cause.critical <= CAUSE_LAST_CRITICAL ? CRITICAL_WORDS[cause.critical]
                                                     : "critical error";
    default:
        if (cause.code < 1 || cause.code > CAUSE_LAST_DOS_CODE) return nullptr;
        return DOS_WORDS[cause.code - 1];
    }
}

bool cause_passes(FileCause cause) {
    switch (cause.kind) {
    case FK_SHORT_READ:
    case FK_SHORT_WRITE:
    case FK_NO_BUFFER:
        return false;
    case FK_CRITICAL:
        return critical_may_pass(cause.critical);
    default:
        for (uint16_t code : PASSING_DOS_CODES)
            if (code == cause.code) return true;
        return false;
    }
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
    case DOS_REFUSAL_CHANGED:
        return "it changed while it was packed";
    case DOS_REFUSAL_MOVED:
        return "the directory changed since the run first looked at it";
    case DOS_REFUSAL_OTHER_OWNER:
        return "its directory belongs to another account; run kstpack as that account, not as "
               "root";
    default:
        return nullptr;
    }
}
