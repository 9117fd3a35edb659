// SPDX-License-Identifier: MIT
// DOS's rules for the file services (dos_rules.h).
#include "platform/dos_rules.h"

uint8_t dos_share_access(uint8_t mode) {
    return static_cast<uint8_t>((dos_mode_reads(mode) ? DOS_SHARE_READ : 0) |
                                (dos_mode_writes(mode) ? DOS_SHARE_WRITE : 0));
}

uint8_t dos_share_denies(uint8_t mode, bool read_only_file) {
    constexpr uint8_t ALL = DOS_SHARE_READ | DOS_SHARE_WRITE;
    constexpr uint8_t WRITE = DOS_SHARE_WRITE;
    switch ((mode & DOS_MODE_SHARING) >> 4) {
    case 0: // compatibility
        return read_only_file && !dos_mode_writes(mode) ? WRITE : ALL;
    case 1: // deny all
        return ALL;
    case 2: // deny write
        return DOS_SHARE_WRITE;
    case 3: // deny read
        return DOS_SHARE_READ;
    default: // deny none
        return 0;
    }
}

bool dos_share_conflict(uint8_t mode, uint8_t other, bool read_only_file) {
    if (dos_mode_compatible(mode) && dos_mode_compatible(other)) return false;
    return (dos_share_access(mode) & dos_share_denies(other, read_only_file)) ||
           (dos_share_access(other) & dos_share_denies(mode, read_only_file));
}

uint16_t dos_rule_open_mode(uint8_t mode) {
    bool known = (mode & DOS_MODE_ACCESS) <= 2 && ((mode & DOS_MODE_SHARING) >> 4) <= 4;
    return known ? 0 : DOSERR_INVALID_ACCESS;
}

uint16_t dos_rule_create_attribute(uint16_t attribute) {
    return attribute & ~DOS_SETTABLE_ATTRIBUTES ? DOSERR_ACCESS_DENIED : 0;
}

uint16_t dos_rule_create_over(uint16_t attributes) {
    return attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_READONLY) ? DOSERR_ACCESS_DENIED : 0;
}

uint16_t dos_rule_open_existing(uint16_t attributes, uint8_t mode) {
    if (attributes & DOS_ATTR_DIRECTORY) return DOSERR_ACCESS_DENIED;
    if ((attributes & DOS_ATTR_READONLY) && dos_mode_writes(mode)) return DOSERR_ACCESS_DENIED;
    return 0;
}

uint16_t dos_rule_delete(uint16_t attributes) {
    if (attributes & DOS_ATTR_DIRECTORY) return DOSERR_FILE_NOT_FOUND;
    return attributes & (DOS_ATTR_READONLY | DOS_ATTR_VOLUME) ? DOSERR_ACCESS_DENIED : 0;
}

uint16_t dos_rule_rename(uint16_t source_attributes, bool target_exists) {
    if (target_exists) return DOSERR_ACCESS_DENIED;
    // A read-only file is renamed: the bit guards its bytes, not its name
    // (MS-DOS 4.00's INT 21h 56h, with SHARE and without; the error probe).
    return source_attributes & DOS_ATTR_VOLUME ? DOSERR_ACCESS_DENIED : 0;
}

uint16_t dos_rule_set_attributes(uint16_t attributes) {
    return attributes & ~DOS_SETTABLE_ATTRIBUTES ? DOSERR_ACCESS_DENIED : 0;
}
