// SPDX-License-Identifier: MIT
// The one way the program ends after an error it cannot go on from.
#pragma once

#include <cstdint>

// The report a fatal exit writes in the current directory.
constexpr const char *FATAL_REPORT_NAME = "ENDKST";

// What a fatal exit failed at, for the line that explains it: the message
// is the host's own wording, the reason says which failure it stands for.
enum FatalReason : uint8_t {
    FATAL_UNEXPLAINED = 0,
    FATAL_CONFIG_OPEN = 1,    // KESTRAN.DAT would not open
    FATAL_CONFIG_VERSION = 2, // KESTRAN.DAT without the version mark
    FATAL_MAIN_OPEN = 3,      // CNAMES.@@@ would not open
    FATAL_ADD_OPEN = 4,       // CNAMES.ADD would not open
    FATAL_MAIN_FORMAT = 5,    // CNAMES.@@@ does not start with its record size
};

// Tone, the message on the screen, the ENDKST report, a three-second pause,
// then exit status 99 through the runtime's exit (the exit handlers run).
[[noreturn]] void fatal_exit(const char *message, FatalReason reason = FATAL_UNEXPLAINED);
// The message of the fatal exit under way, for the exit handlers; null
// before one.
extern const char *fatal_exit_message;
// Called once with the reason after the screen shows it and before ENDKST
// is written, so that the caller who knows the run can say, on one line of
// its own, what was tried and why it failed; null for none.
extern void (*fatal_exit_explain)(FatalReason reason);
