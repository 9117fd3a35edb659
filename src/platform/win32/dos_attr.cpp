// SPDX-License-Identifier: MIT
// DOS file attributes and packed dates on Windows, and the get and set
// attributes services. Windows keeps DOS's attribute bits as they are.
#include <cstring>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_rules.h"
#include "platform/win32/dos_host.h"

uint8_t win32_attributes_of(DWORD attributes) {
    constexpr DWORD DOS_BITS = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                               FILE_ATTRIBUTE_ARCHIVE;
    return static_cast<uint8_t>(attributes & DOS_BITS);
}

void win32_pack_time(const FILETIME *when, uint16_t *time, uint16_t *date) {
    SYSTEMTIME utc, local;
    if (!FileTimeToSystemTime(when, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) || local.wYear < 1980) {
        *time = 0; // DOS cannot date a file before 1980
        *date = (1 << 5) | 1;
        return;
    }
    if (local.wYear > 1980 + 127) {
        *time = (23 << 11) | (59 << 5) | 29;
        *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    *time = static_cast<uint16_t>((local.wHour << 11) | (local.wMinute << 5) | (local.wSecond / 2));
    *date = static_cast<uint16_t>(((local.wYear - 1980) << 9) | (local.wMonth << 5) | local.wDay);
}

bool win32_unpack_time(uint16_t time, uint16_t date, FILETIME *out) {
    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>(1980 + (date >> 9));
    local.wMonth = static_cast<WORD>((date >> 5) & 0x0F);
    local.wDay = static_cast<WORD>(date & 0x1F);
    local.wHour = static_cast<WORD>(time >> 11);
    local.wMinute = static_cast<WORD>((time >> 5) & 0x3F);
    local.wSecond = static_cast<WORD>((time & 0x1F) * 2);
    SYSTEMTIME utc;
    return TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) &&
           SystemTimeToFileTime(&utc, out);
}

uint16_t host_attributes_of(const HostPath *host, uint8_t *attributes) {
    *attributes = win32_attributes_of(host->attributes);
    return 0;
}

uint16_t host_set_attributes(const HostPath *host, uint16_t attributes) {
    close_own_compatibility_opens(host->path);
    // Windows changes the attributes of a file open elsewhere; SHARE does
    // not, so the file is held against every other open meanwhile.
    HANDLE guard;
    uint16_t error = share_guard(host->path, &guard);
    if (error) return error;
    // The bits DOS has no notion of that set attributes may carry on.
    DWORD kept = host->attributes & (FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_TEMPORARY);
    DWORD wanted = kept | (attributes & DOS_SETTABLE_ATTRIBUTES);
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileAttributesW(host->path, wanted)) error = win32_last_error(DOP_SET_ATTR);
    if (guard != INVALID_HANDLE_VALUE) CloseHandle(guard);
    return error;
}
