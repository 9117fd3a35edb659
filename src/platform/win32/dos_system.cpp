// SPDX-License-Identifier: MIT
// The date, the time and the current directory on Windows: the local time
// of the system, and its current directory, which a DOS path without a
// drive starts from (dos_path.cpp).
#include "platform/dos_system.h"

#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/win32/dos_host.h"

void dos_get_date(DosDate *out) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    out->year = now.wYear;
    out->month = static_cast<uint8_t>(now.wMonth);
    out->day = static_cast<uint8_t>(now.wDay);
}

void dos_get_time(DosTime *out) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    out->hour = static_cast<uint8_t>(now.wHour);
    out->minute = static_cast<uint8_t>(now.wMinute);
    out->second = static_cast<uint8_t>(now.wSecond > 59 ? 59 : now.wSecond);
    out->hundredths = static_cast<uint8_t>(now.wMilliseconds / 10);
}

namespace {

// A failed change of directory, recorded as the extended error with its
// refusal: error, "path not found" for a missing name.
uint16_t chdir_failed(uint16_t error) {
    if (error == DOSERR_FILE_NOT_FOUND) error = DOSERR_PATH_NOT_FOUND;
    hosted_fail(error);
    return error;
}

} // namespace

uint16_t dos_change_directory(const char *path) {
    HostPath host;
    char drive = dos_path_drive(path);
    if (!drive || !hosted_drive_root(drive)) {
        // A Windows path, taken as it is; only a mapped drive's are DOS paths.
        if (!*path || !win32_widen(path, host.path, HOST_PATH_MAX))
            return chdir_failed(DOSERR_PATH_NOT_FOUND);
    } else {
        // "C:" alone is drive C:'s current directory, as "C:." is.
        char drive_only[4] = {path[0], ':', '.', '\0'};
        uint16_t error = hosted_resolve(path[2] ? path : drive_only, RESOLVE_DIRECTORY, &host);
        if (error) return chdir_failed(error);
    }
    if (SetCurrentDirectoryW(host.path)) return 0;
    return chdir_failed(win32_last_error(DOP_LOOKUP));
}

extern "C" void dos_install_fail_handler(void) {
    // No "Abort, Retry, Fail?" either: the system's own error boxes are
    // turned off, so an unattended run is never held by a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

extern "C" void dos_install_critical_watch(void) {}
