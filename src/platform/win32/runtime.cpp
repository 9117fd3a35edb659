// SPDX-License-Identifier: MIT
// The runtime on Windows, as a DOS C runtime gives it: the program's own
// path, exit (after the handlers of exit_handlers.cpp) with the low byte of
// the status as the process's exit code (%ERRORLEVEL%), and formatted
// output, in text mode: a line ends in CR LF, as on DOS.
#include "platform/runtime.h"

#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_file.h"
#include "platform/exit_handlers.h"
#include "platform/seams.h"
#include "platform/win32/dos_host.h"
#include "platform/win32/host.h"

namespace {

jmp_buf *exit_catch = nullptr;
int caught_status = 0;

bool stdout_mid_line = false;
uint16_t stdout_error = 0; // DOS's code for the first failed write to stdout
char program_path[HOST_PATH_MAX * 3];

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

// Keeps the first failure of standard output as DOS would answer it.
void note_stdout_failure(void) {
    if (!ferror(stdout) || stdout_error != 0) return;
    stdout_error = errno == ENOSPC ? uint16_t(DOSERR_DISK_FULL) : uint16_t(DOSERR_WRITE_FAULT);
}

bool same_place(HANDLE a, HANDLE b) {
    if (GetFileType(a) == FILE_TYPE_CHAR && GetFileType(b) == FILE_TYPE_CHAR) {
        DWORD mode;
        return GetConsoleMode(a, &mode) && GetConsoleMode(b, &mode);
    }
    BY_HANDLE_FILE_INFORMATION x, y;
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

bool streams_shared(void) {
    return same_place(GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE));
}

} // namespace

void win32_startup(int argc, char **argv) {
    // DOS hands a program its full path.
    wchar_t own[HOST_PATH_MAX];
    DWORD n = GetModuleFileNameW(nullptr, own, HOST_PATH_MAX);
    if (argc > 0 && n > 0 && n < HOST_PATH_MAX &&
        win32_narrow(own, program_path, sizeof program_path))
        argv[0] = program_path;
    win32_drive_startup();
    linux_heap_startup();
    hosted_fail_from_environment();
    win32_clock_startup();
}

void rt_exit(int status) {
    exit_handlers_run();
    fflush(stdout);
    fflush(stderr);
    if (exit_catch) {
        caught_status = status;
        longjmp(*exit_catch, 1);
    }
    win32_show_screen();
    ExitProcess(static_cast<UINT>(status & 0xFF)); // DOS keeps the low byte of the status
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

const char *rt_getenv(const char *name) {
    // Windows' PATH is already in DOS form: ';' between paths, '\' in them.
    return name ? getenv(name) : nullptr;
}

int rt_printf(const char *format, ...) {
    char local[512];
    char *text;
    va_list args;
    va_start(args, format);
    int n = format_text(local, &text, format, args);
    va_end(args);
    if (n < 0) return -1;
    if (n > 0) {
        errno = 0;
        fwrite(text, 1, static_cast<size_t>(n), stdout);
        note_stdout_failure();
        stdout_mid_line = text[n - 1] != '\n';
    }
    if (text != local) free(text);
    return n;
}

void rt_print_text(const char *text, uint16_t length) {
    if (length == 0) return;
    errno = 0;
    fwrite(text, 1, length, stdout);
    note_stdout_failure();
    stdout_mid_line = text[length - 1] != '\n';
}

void win32_error_line_start(void) {
    if (!stdout_mid_line || !streams_shared()) return;
    fputc('\n', stderr);
    stdout_mid_line = false;
}

int rt_eprintf(const char *format, ...) {
    errno = 0;
    fflush(stdout);
    note_stdout_failure();
    char local[512];
    char *text;
    va_list args;
    va_start(args, format);
    int n = format_text(local, &text, format, args);
    va_end(args);
    if (n < 0) return -1;
    if (n > 0) {
        if (text[0] != '\n') win32_error_line_start();
        fwrite(text, 1, static_cast<size_t>(n), stderr);
        fflush(stderr);
        if (streams_shared()) stdout_mid_line = text[n - 1] != '\n';
    }
    if (text != local) free(text);
    return n;
}

uint16_t rt_stdout_error(void) {
    errno = 0;
    fflush(stdout);
    note_stdout_failure();
    return stdout_error;
}

int rt_isatty(int handle) {
    if (handle < 0 || handle > 2) return 0;
    static const DWORD WHICH[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return GetFileType(GetStdHandle(WHICH[handle])) == FILE_TYPE_CHAR ? 1 : 0;
}
