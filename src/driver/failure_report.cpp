// Failure lines on stderr, so that a nightly job's log says what went wrong.
#include "driver/failure_report.h"

#include <cstdio>

#include "driver/dos_reason.h"
#include "platform/runtime.h"

const char *reason_words(uint16_t code, char *room) {
    const char *words = dos_reason(code);
    if (words) return words;
    if (code == 0) return "unknown error";
    snprintf(room, 24, "DOS error %u", static_cast<unsigned>(code));
    return room;
}

void report_failure(const char *action, const char *path, uint16_t code) {
    char room[24];
    rt_eprintf("kstpack: cannot %s %s: %s\n", action, path, reason_words(code, room));
}

void report_note(const char *text) {
    rt_eprintf("kstpack: %s\n", text);
}
