// SPDX-License-Identifier: MIT
// The seam every DOS file service enters through, in the test variant of
// the platform only (no_seams.cpp stands in for it in the programs that
// ship): it counts the calls per service and makes a chosen call fail with
// a chosen DOS error, armed by a test or by KSTPACK_FAIL at start-up
// (test_settings.cpp), logging each injection where KSTPACK_FAIL_LOG asks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/hosted/hosted.h"

namespace {

constexpr const char *SERVICE_NAMES[SVC_COUNT] = {
    "create",   "open",       "close",      "read",       "write",  "seek",   "dup",
    "commit",   "get_time",   "set_time",   "find_first", "delete", "rename", "get_attr",
    "set_attr", "create_new", "copy_perms", "find_next",  "any",
};

uint32_t calls[SVC_COUNT];
uint32_t injected;

struct Injection {
    bool armed;
    DosService service;
    uint32_t first; // call number (of that service) of the first failure
    uint32_t last;  // call number of the last failure
    uint16_t code;
};
Injection injection;
uint16_t after_create;      // platform_fail_after_create
int16_t critical_code = -1; // platform_fail_critical_code

void log_injection(DosService service, uint32_t call, uint16_t code) {
    const char *path = getenv("KSTPACK_FAIL_LOG");
    if (!path || !*path) return;
    char line[64];
    int n = snprintf(line, sizeof line, "%s %u %u\n", SERVICE_NAMES[service], call, code);
    if (n > 0) host_append_log(path, line, static_cast<size_t>(n));
}

} // namespace

uint16_t disk_enter(DosService service) {
    ++calls[service];
    ++calls[SVC_ANY];
    if (!injection.armed) return 0;
    uint32_t call = calls[injection.service];
    if (injection.service != SVC_ANY && injection.service != service) return 0;
    if (call < injection.first || call > injection.last) return 0;
    // A short write is a fault only a write can have.
    if (injection.code == INJECT_SHORT_WRITE && service != SVC_WRITE) return 0;
    ++injected;
    log_injection(service, call, injection.code);
    if (injection.code == DOSERR_FAIL_ON_INT24 && critical_code >= 0)
        hosted_note_critical_error(static_cast<uint8_t>(critical_code));
    if (injection.code != INJECT_SHORT_WRITE) hosted_fail(injection.code, 0);
    return injection.code;
}

void platform_fail_call(DosService service, uint32_t nth, uint16_t dos_error, uint32_t times) {
    if (service >= SVC_COUNT || nth == 0 || times == 0 || dos_error == 0) {
        injection.armed = false;
        return;
    }
    injection.armed = true;
    injection.service = service;
    injection.first = calls[service] + nth;
    injection.last =
        times - 1 > UINT32_MAX - injection.first ? UINT32_MAX : injection.first + times - 1;
    injection.code = dos_error;
}

void platform_fail_critical_code(int16_t code) {
    critical_code = code;
}

void platform_fail_after_create(uint16_t dos_error) {
    after_create = dos_error;
}

uint16_t hosted_late_create_failure(void) {
    uint16_t code = after_create;
    after_create = 0;
    return code;
}

void platform_fail_reset(void) {
    after_create = 0;
    critical_code = -1;
    injection.armed = false;
    injected = 0;
    memset(calls, 0, sizeof calls);
}

uint32_t platform_calls(DosService service) {
    return service < SVC_COUNT ? calls[service] : 0;
}

uint32_t platform_injected(void) {
    return injected;
}

const char *platform_service_name(DosService service) {
    return service < SVC_COUNT ? SERVICE_NAMES[service] : "";
}
