// Failure lines on stderr, so that a nightly job's log says what went wrong.
#include "driver/failure_report.h"

#include <cstring>

#include "driver/dos_reason.h"
#include "platform/runtime.h"

const char *reason_words(uint16_t code, char *room) {
    const char *words = dos_reason(code);
    if (words) return words;
    if (code == 0) return "unknown error";
    // "DOS error " and up to five digits, written from the end.
    char digits[6];
    int used = 0;
    do {
        digits[used++] = static_cast<char>('0' + code % 10);
        code = static_cast<uint16_t>(code / 10);
    } while (code != 0);
    strcpy(room, "DOS error ");
    size_t length = strlen(room);
    while (used > 0)
        room[length++] = digits[--used];
    room[length] = '\0';
    return room;
}

void report_failure(const char *action, const char *path, uint16_t code) {
    char room[16];
    rt_eprintf("kstpack: cannot %s %s: %s\n", action, path, reason_words(code, room));
}

void report_note(const char *text) {
    rt_eprintf("kstpack: %s\n", text);
}
