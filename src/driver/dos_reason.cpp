// SPDX-License-Identifier: MIT
// Words for DOS's extended error codes (DOS 4's list, 1 to 88), for the file
// layer's own conditions and for DOS's critical-error codes. The layer
// stores its conditions under numbers that DOS uses too (39, 40, 41 and 41
// plus a critical-error code), so the words are chosen by the cause's kind,
// never by the number alone.
#include "driver/dos_reason.h"

#include <cstring>

#include "filelayer/retry.h"
#include "host_traits.h" // this build's host: HOST_MAPS_DRIVES, ...
#include "packed_text.h" // this build's host: PACKED_TEXT
#include "platform/dos_file.h"

namespace {

// The words for codes 1 to 88, one after the other, each ended by its zero;
// an empty one where DOS reserves the code. One block of text rather than
// a table of pointers (4 bytes each in the DOS program), kept as the host
// keeps its texts (reason_words writes them out plain).
constexpr const auto &DOS_WORDS = PACKED_TEXT("invalid function\0"                        // 1
                                              "file not found\0"                          // 2
                                              "path not found\0"                          // 3
                                              "too many open files\0"                     // 4
                                              "access denied\0"                           // 5
                                              "invalid handle\0"                          // 6
                                              "memory control blocks destroyed\0"         // 7
                                              "insufficient memory\0"                     // 8
                                              "invalid memory block address\0"            // 9
                                              "invalid environment\0"                     // 10
                                              "invalid format\0"                          // 11
                                              "invalid access code\0"                     // 12
                                              "invalid data\0"                            // 13
                                              "\0"                                        // 14
                                              "invalid drive\0"                           // 15
                                              "attempt to remove the current directory\0" // 16
                                              "not same device\0"                         // 17
                                              "no more files\0"                           // 18
                                              "write protected\0"                         // 19
                                              "unknown unit\0"                            // 20
                                              "drive not ready\0"                         // 21
                                              "unknown command\0"                         // 22
                                              "data error (CRC)\0"                        // 23
                                              "bad request structure length\0"            // 24
                                              "seek error\0"                              // 25
                                              "unknown media type\0"                      // 26
                                              "sector not found\0"                        // 27
                                              "printer out of paper\0"                    // 28
                                              "write fault\0"                             // 29
                                              "read fault\0"                              // 30
                                              "general failure\0"                         // 31
                                              "sharing violation\0"                       // 32
                                              "lock violation\0"                          // 33
                                              "invalid disk change\0"                     // 34
                                              "FCB unavailable\0"                         // 35
                                              "sharing buffer overflow\0"                 // 36
                                              "code page mismatch\0"                      // 37
                                              "out of input\0"                            // 38
                                              "disk full\0"                               // 39
                                              "\0"                                        // 40
                                              "\0"                                        // 41
                                              "\0"                                        // 42
                                              "\0"                                        // 43
                                              "\0"                                        // 44
                                              "\0"                                        // 45
                                              "\0"                                        // 46
                                              "\0"                                        // 47
                                              "\0"                                        // 48
                                              "\0"                                        // 49
                                              "network request not supported\0"           // 50
                                              "remote computer not listening\0"           // 51
                                              "duplicate name on network\0"               // 52
                                              "network path not found\0"                  // 53
                                              "network busy\0"                            // 54
                                              "network device no longer exists\0"         // 55
                                              "network command limit reached\0"           // 56
                                              "network adapter hardware error\0"          // 57
                                              "incorrect response from network\0"         // 58
                                              "unexpected network error\0"                // 59
                                              "incompatible remote adapter\0"             // 60
                                              "print queue full\0"                        // 61
                                              "no space for print file\0"                 // 62
                                              "print file deleted\0"                      // 63
                                              "network name deleted\0"                    // 64
                                              "network access denied\0"                   // 65
                                              "network device type incorrect\0"           // 66
                                              "network name not found\0"                  // 67
                                              "network name limit exceeded\0"             // 68
                                              "network session limit exceeded\0"          // 69
                                              "sharing temporarily paused\0"              // 70
                                              "network request not accepted\0"            // 71
                                              "print or disk redirection paused\0"        // 72
                                              "\0"                                        // 73
                                              "\0"                                        // 74
                                              "\0"                                        // 75
                                              "\0"                                        // 76
                                              "\0"                                        // 77
                                              "\0"                                        // 78
                                              "\0"                                        // 79
                                              "file exists\0"                             // 80
                                              "\0"                                        // 81
                                              "cannot make directory entry\0"             // 82
                                              "critical error answered Fail\0"            // 83
                                              "too many redirections\0"                   // 84
                                              "duplicate redirection\0"                   // 85
                                              "invalid password\0"                        // 86
                                              "invalid parameter\0"                       // 87
                                              "network write fault\0");                   // 88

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

// A critical error 00h to 0Fh is worded as DOS's code 19 to 34 (19 plus the
// critical code), but for 04h: "data error", where code 23 adds "(CRC)";
// reason_words adds " (critical error)".
constexpr uint16_t CRITICAL_AS_DOS_CODE = 19;

// Words in a block of them: one zero ends each, and one more the block.
constexpr int words_in(const char *words, size_t size) {
    int count = 0;
    for (size_t i = 0; i + 1 < size; ++i)
        count += words[i] == '\0';
    return count;
}
static_assert(words_in(DOS_WORDS, sizeof DOS_WORDS) == CAUSE_LAST_DOS_CODE);

// Word number index (from 0) of a block of words: null for an empty one.
const char *word_of(const char *words, uint16_t index) {
    for (; index > 0; --index)
        words += strlen(words) + 1;
    return *words ? words : nullptr;
}

} // namespace

bool cause_reserved(uint16_t code) {
    return code >= 1 && code <= CAUSE_LAST_DOS_CODE &&
           word_of(DOS_WORDS, static_cast<uint16_t>(code - 1)) == nullptr;
}

const char *cause_words(FileCause cause) {
    switch (cause.kind) {
    case FK_SHORT_READ:
    case FK_SHORT_WRITE:
    case FK_NO_BUFFER:
        return CONDITION_WORDS[cause.kind];
    case FK_CRITICAL:
        if (cause.critical > CAUSE_LAST_CRITICAL) return "critical error";
        if (cause.critical == 0x04) return "data error";
        return word_of(DOS_WORDS, static_cast<uint16_t>(CRITICAL_AS_DOS_CODE - 1 + cause.critical));
    default:
        if (cause.code < 1 || cause.code > CAUSE_LAST_DOS_CODE) return nullptr;
        return word_of(DOS_WORDS, static_cast<uint16_t>(cause.code - 1));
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
    // Every build refuses a device; the rest only a host beyond DOS meets.
    if (reason == DOS_REFUSAL_DEVICE) return "a device, not a file";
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
