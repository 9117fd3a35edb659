// SPDX-License-Identifier: MIT
// The start-up settings of the test variant of the platform: the suites
// start the program with its heaps, its clock or a failing call chosen in
// the environment. The programs that ship are built with no_seams.cpp in
// place of this file and fail_inject.cpp, and read none of these names.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_file.h"
#include "platform/hosted/hosted.h"
#include "platform/seams.h"

namespace {

// A capacity from the environment, or the current one when the setting is
// absent or not a plain decimal number of bytes.
uint32_t capacity_setting(const char *name, uint32_t current) {
    const char *text = getenv(name);
    if (!text) return current;
    char *end = nullptr;
    errno = 0;
    unsigned long long value = strtoull(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || value > UINT32_MAX) {
        fprintf(stderr, "kstpack: ignoring %s=%s (not a number of bytes)\n", name, text);
        return current;
    }
    return static_cast<uint32_t>(value);
}

// Every read of the tick finds the next one, so that the delay loop
// measures no passes in a tick and every pause is over at once, for whole
// runs in tests whose retries would otherwise take their five seconds each.
uint32_t stepping_ticks(void) {
    static uint32_t tick = 0;
    return tick++ % static_cast<uint32_t>(HOSTED_TICKS_PER_DAY);
}

} // namespace

void hosted_heap_settings(void) {
    uint32_t near_bytes, far_bytes;
    hosted_heap_limits(&near_bytes, &far_bytes);
    platform_set_heap_limits(capacity_setting("KSTPACK_NEAR_HEAP", near_bytes),
                             capacity_setting("KSTPACK_FAR_HEAP", far_bytes));
}

// KSTPACK_FAIL=service:nth:code[:times]; code is decimal, "short" for a
// short write, or "critN" for a critical error of code N answered Fail
// (DOS error 83). A malformed setting arms nothing.
void hosted_fail_settings(void) {
    const char *setting = getenv("KSTPACK_FAIL");
    if (!setting || !*setting) return;
    const char *colon = strchr(setting, ':');
    if (!colon) return;
    size_t name_length = static_cast<size_t>(colon - setting);
    int service = -1;
    for (int s = 0; s < SVC_COUNT; ++s) {
        const char *name = platform_service_name(static_cast<DosService>(s));
        if (strlen(name) == name_length && memcmp(name, setting, name_length) == 0) service = s;
    }
    if (service < 0) return;
    char *end = nullptr;
    unsigned long nth = strtoul(colon + 1, &end, 10);
    if (end == colon + 1 || *end != ':') return;
    const char *code_text = end + 1;
    unsigned long code;
    long critical = -1;
    if (strncmp(code_text, "short", 5) == 0) {
        code = INJECT_SHORT_WRITE;
        end = const_cast<char *>(code_text + 5);
    } else if (strncmp(code_text, "crit", 4) == 0) {
        code = DOSERR_FAIL_ON_INT24;
        critical = strtol(code_text + 4, &end, 10);
        if (end == code_text + 4 || critical < 0 || critical > 0xFF) return;
    } else {
        code = strtoul(code_text, &end, 10);
        if (end == code_text || code > 0xFFFF) return;
    }
    unsigned long times = 1;
    if (*end == ':') {
        const char *times_text = end + 1;
        times = strtoul(times_text, &end, 10);
        if (end == times_text) return;
    }
    if (*end != '\0' || nth == 0 || nth > 0xFFFFFFFFul || times > 0xFFFFFFFFul) return;
    platform_fail_call(static_cast<DosService>(service), static_cast<uint32_t>(nth),
                       static_cast<uint16_t>(code), static_cast<uint32_t>(times));
    platform_fail_critical_code(static_cast<int16_t>(critical));
}

void hosted_clock_settings(void) {
    const char *setting = getenv("KSTPACK_TICKS");
    if (setting && strcmp(setting, "step") == 0) platform_set_tick_source(stepping_ticks);
}

void hosted_test_settings(void) {
    hosted_heap_settings();
    hosted_fail_settings();
    hosted_clock_settings();
}
