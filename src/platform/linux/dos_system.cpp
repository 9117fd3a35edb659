// SPDX-License-Identifier: MIT
// The date, the time and the current directory on Linux: the local time of
// the host, and the Linux current directory, which the drives' current
// directories follow (dos_path.cpp).
#include "platform/dos_system.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/linux/dos_host.h"

namespace {

void local_now(struct tm *out, long *microseconds) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, out);
    *microseconds = now.tv_usec;
}

uint16_t chdir_error(int error_number) {
    return linux_error_from_errno(error_number, DOP_LOOKUP);
}

// A failed change of directory, recorded as the extended error with its
// refusal: error.
uint16_t chdir_failed(uint16_t error) {
    hosted_fail(error);
    return error;
}

} // namespace

void dos_get_date(DosDate *out) {
    struct tm local;
    long microseconds;
    local_now(&local, &microseconds);
    out->year = static_cast<uint16_t>(local.tm_year + 1900);
    out->month = static_cast<uint8_t>(local.tm_mon + 1);
    out->day = static_cast<uint8_t>(local.tm_mday);
}

void dos_get_time(DosTime *out) {
    struct tm local;
    long microseconds;
    local_now(&local, &microseconds);
    out->hour = static_cast<uint8_t>(local.tm_hour);
    out->minute = static_cast<uint8_t>(local.tm_min);
    out->second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec); // a leap second
    out->hundredths = static_cast<uint8_t>(microseconds / 10000);
}

uint16_t dos_change_directory(const char *path) {
    if (!dos_path_drive(path)) {
        if (!*path) return chdir_failed(DOSERR_PATH_NOT_FOUND);
        return chdir(path) == 0 ? 0 : chdir_failed(chdir_error(errno));
    }
    // "C:" alone is drive C:'s current directory, as "C:." is.
    char drive_only[4] = {path[0], ':', '.', '\0'};
    HostPath host;
    uint16_t error = hosted_resolve(path[2] ? path : drive_only, RESOLVE_DIRECTORY, &host);
    if (error == DOSERR_FILE_NOT_FOUND) return chdir_failed(DOSERR_PATH_NOT_FOUND);
    if (error) return chdir_failed(error);
    return chdir(host.path) == 0 ? 0 : chdir_failed(chdir_error(errno));
}

bool dos_drives_mapped(void) {
    return true;
}

extern "C" void dos_install_fail_handler(void) {}

extern "C" void dos_install_critical_watch(void) {}
