// SPDX-License-Identifier: MIT
// The one way the program ends after an error it cannot go on from.
#pragma once

// The report a fatal exit writes in the current directory.
constexpr const char *FATAL_REPORT_NAME = "ENDKST";

// Tone, the message on the screen, the ENDKST report, a three-second pause,
// then exit status 99 through the runtime's exit (the exit handlers run).
[[noreturn]] void fatal_exit(const char *message);
// The message of the fatal exit under way, for the exit handlers; null
// before one.
extern const char *fatal_exit_message;
// Called once with the message after the screen shows it and before ENDKST
// is written, so that the caller who knows the run can say, on one line of
// its own, what was tried and why it failed; null for none.
extern void (*fatal_exit_explain)(const char *message);
