// The one line on stderr that says why a pack that was due did not happen.
#pragma once

#include <cstdint>

// Writes "kstpack: cannot <action> <path>: <reason>" and a line break, the
// reason being the words for the DOS or file-layer code (e.g. FileError.code).
void report_failure(const char *action, const char *path, uint16_t code);
// Writes "kstpack: <text>" and a line break, for notes without a DOS reason.
void report_note(const char *text);
// The words for a code, or "DOS error N" written into room (at least 16 bytes).
const char *reason_words(uint16_t code, char *room);
