// SPDX-License-Identifier: MIT
// The runtime's exit and output on the hosted builds, as a DOS C runtime
// gives them: exit after the handlers of exit_handlers.cpp (caught by
// platform_catch_exit in tests), and formatted output that knows whether
// standard output was left in the middle of a line. Start-up, the
// environment and the terminal are each host's own (its runtime.cpp).
#include "platform/runtime.h"

#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/exit_handlers.h"
#include "platform/hosted/dos_handles.h"
#include "platform/hosted/hosted.h"
#include "platform/seams.h"

namespace {

// Where platform_catch_exit waits for rt_exit, and the status it brings.
jmp_buf *exit_catch = nullptr;
int caught_status = 0;

// The last byte written to standard output did not end a line; where both
// streams share one terminal or file, a stderr line also counts, as it ends
// the line there.
bool stdout_mid_line = false;
uint16_t stdout_error = 0; // DOS's code for the first failed write to stdout

// Formats into local, or into a block from malloc when local is too small;
// the text's length (or -1) and the text, which the caller frees when it is
// not local.
int format_text(char (&local)[512], char **text, const char *format, va_list args) {
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(local, sizeof local, format, args);
    *text = local;
    if (n >= static_cast<int>(sizeof local)) {
        *text = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
        if (*text) vsnprintf(*text, static_cast<size_t>(n) + 1, format, again);
    }
    va_end(again);
    return *text ? n : -1;
}

// Keeps the first failure of standard output as DOS would answer it, as the
// C runtime keeps its error flag; later writes do not clear it.
void note_stdout_failure(void) {
    if (!ferror(stdout) || stdout_error != 0) return;
    stdout_error = host_stdout_failure();
}

} // namespace

void rt_exit(int status) {
    exit_handlers_run();
    fflush(stdout);
    fflush(stderr);
    if (exit_catch) {
        caught_status = status;
        longjmp(*exit_catch, 1);
    }
    // Closed here rather than left to the system's teardown, which on some
    // hosts (wine) lets go of the files only a while after the process is
    // seen to end, so that the next program meets them still held.
    hosted_close_all_files();
    host_end_process(status);
}

int platform_catch_exit(void (*body)(void *context), void *context) {
    jmp_buf here;
    jmp_buf *outer = exit_catch;
    exit_catch = &here;
    int status = -1;
    if (setjmp(here) == 0)
        body(context);
    else
        status = caught_status;
    exit_catch = outer;
    return status;
}

void platform_reset_exit_handlers(void) {
    exit_handlers_clear();
}

namespace {

// Formatted here rather than by vprintf, so that the last character sent is
// known: a stderr line or the screen shown at exit must not join a progress
// line.
int write_formatted(FILE *stream, const char *format, va_list args) {
    char local[512];
    char *text;
    int n = format_text(local, &text, format, args);
    if (n < 0) return -1;
    if (n > 0 && stream == stdout) {
        errno = 0;
        fwrite(text, 1, static_cast<size_t>(n), stdout);
        note_stdout_failure();
        stdout_mid_line = text[n - 1] != '\n';
    } else if (n > 0) {
        // Where both streams reach one terminal or file, a progress line
        // still open there is ended first, so the line stands on its own.
        if (text[0] != '\n') hosted_error_line_start();
        fwrite(text, 1, static_cast<size_t>(n), stream);
        fflush(stream);
        if (host_streams_shared()) stdout_mid_line = text[n - 1] != '\n';
    }
    if (text != local) free(text);
    return n;
}

} // namespace

int rt_printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = write_formatted(stdout, format, args);
    va_end(args);
    return n;
}

const char *rt_plain_text(const char *text, char *, size_t) {
    return text;
}

void rt_print_text(const char *text, uint16_t length) {
    if (length == 0) return;
    errno = 0;
    if (host_put_stdout(text, length)) note_stdout_failure();
    stdout_mid_line = text[length - 1] != '\n';
}

void hosted_error_line_start(void) {
    if (!stdout_mid_line || !host_streams_shared()) return;
    fputc('\n', stderr);
    stdout_mid_line = false;
}

int rt_eprintf(const char *format, ...) {
    // What went to standard output first comes first in a shared terminal or log.
    errno = 0;
    fflush(stdout);
    note_stdout_failure();
    va_list args;
    va_start(args, format);
    int n = write_formatted(stderr, format, args);
    va_end(args);
    return n;
}

void rt_settle_disk_buffers(void) {}

void rt_copy(void *to, const void *from, uint16_t count) {
    memcpy(to, from, count);
}

uint16_t rt_stdout_error(void) {
    errno = 0;
    fflush(stdout);
    note_stdout_failure();
    return stdout_error;
}
