// SPDX-License-Identifier: MIT
// The runtime on Linux, as a DOS C runtime gives it: the program's path and
// PATH in DOS form, exit (after the handlers of exit_handlers.cpp), and
// formatted output.
#include "platform/runtime.h"

#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/exit_handlers.h"
#include "platform/hosted/hosted.h"
#include "platform/linux/dos_host.h"
#include "platform/linux/host.h"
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
char *dos_program_path = nullptr;
// PATH in DOS form, and the host's value it was made from: it is made again
// only when the host's value changes, so a pointer the program holds stays good.
char *dos_path_value = nullptr;
char *dos_path_source = nullptr;

// A copy of value in DOS form, each path of a list (':' becoming ';'): a
// path on a mapped drive as that drive's path ("C:\KST" for the directory
// KST of C:'s directory), any other with '\' for '/'. The caller frees it.
char *dos_form(const char *value, bool is_list) {
    size_t paths = 1;
    for (const char *c = value; is_list && *c; ++c)
        paths += *c == ':';
    // A path below a drive is at most its real path, with "X:\" and ';'.
    size_t room = strlen(value) + paths * (HOST_PATH_MAX + 4) + 1;
    char *out = static_cast<char *>(malloc(room));
    if (!out) return nullptr;
    size_t used = 0;
    for (const char *element = value;;) {
        size_t element_length = is_list ? strcspn(element, ":") : strlen(element);
        char linux_path[HOST_PATH_MAX];
        char below[HOST_PATH_MAX];
        char drive = 0;
        if (element_length < sizeof linux_path) {
            memcpy(linux_path, element, element_length);
            linux_path[element_length] = '\0';
            drive = drive_holding(linux_path, below, sizeof below);
        }
        const char *from = element;
        size_t count = element_length;
        if (drive) {
            out[used++] = drive;
            out[used++] = ':';
            from = below;
            count = strlen(below);
            if (count == 0) out[used++] = '\\';
        }
        for (size_t i = 0; i < count; ++i)
            out[used++] = from[i] == '/' ? '\\' : from[i];
        if (!is_list || element[element_length] == '\0') break;
        out[used++] = ';';
        element += element_length + 1;
    }
    out[used] = '\0';
    return out;
}

// DOS hands a program its full path. A Linux argv[0] without a '/' names a
// program found through PATH, which says nothing of its directory, so the
// executable's own path stands in for it then.
char *program_path(const char *argv0) {
    if (argv0 && strchr(argv0, '/')) return dos_form(argv0, false);
    char own[4096];
    ssize_t length = readlink("/proc/self/exe", own, sizeof own - 1);
    if (length <= 0) return argv0 ? dos_form(argv0, false) : nullptr;
    own[length] = '\0';
    return dos_form(own, false);
}

// DOS opens handles 0 to 4 for every program. A Linux program started with
// one of 0 to 2 closed would hand that number to the next file it opens, and
// its progress lines or warnings would be written into that file; so each
// missing one is opened on /dev/null, or failing that on the root directory,
// where every write fails instead of landing in a file.
void ensure_standard_descriptors(void) {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

} // namespace

void linux_startup(int argc, char **argv) {
    ensure_standard_descriptors();
    // A reader that went away makes a write to standard output fail, which
    // the run reports, rather than end the process in the middle of a pack.
    signal(SIGPIPE, SIG_IGN);
    // Before the program path, which is told by the drive that holds it.
    linux_drive_startup();
    if (argc > 0) {
        char *path = program_path(argv[0]);
        if (path) {
            free(dos_program_path);
            dos_program_path = path;
            argv[0] = dos_program_path;
        }
    }
    linux_heap_startup();
    hosted_fail_from_environment();
    linux_clock_from_environment();
}

void rt_exit(int status) {
    exit_handlers_run();
    fflush(stdout);
    fflush(stderr);
    if (exit_catch) {
        caught_status = status;
        longjmp(*exit_catch, 1);
    }
    linux_before_exit();
    fflush(stderr);
    _exit(status & 0xFF); // DOS keeps the low byte of the status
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
    if (!name) return nullptr;
    if (strcmp(name, "PATH") != 0) return getenv(name);
    const char *path = getenv("PATH");
    if (!path) return nullptr;
    if (!dos_path_source || strcmp(dos_path_source, path) != 0) {
        char *source = strdup(path);
        char *value = dos_form(path, true);
        if (!source || !value) {
            free(source);
            free(value);
            return nullptr;
        }
        free(dos_path_source);
        free(dos_path_value);
        dos_path_source = source;
        dos_path_value = value;
    }
    return dos_path_value;
}

namespace {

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
    uint16_t code = errno ? dos_error_from_errno(errno, DOP_WRITE) : 0;
    stdout_error = code ? code : static_cast<uint16_t>(DOSERR_WRITE_FAULT);
}

} // namespace

int rt_printf(const char *format, ...) {
    // Formatted here rather than by vprintf, so that the last character sent
    // is known: a stderr line or the screen shown at exit must not join a
    // progress line.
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
    // The program has one thread, and this call comes once per removal line:
    // the stream's lock would cost more than the copy into its buffer.
    errno = 0;
    fwrite_unlocked(text, 1, length, stdout);
    if (ferror_unlocked(stdout)) note_stdout_failure();
    stdout_mid_line = text[length - 1] != '\n';
}

bool linux_streams_shared(void) {
    struct stat out, err;
    return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino;
}

void linux_error_line_start(void) {
    if (!stdout_mid_line || !linux_streams_shared()) return;
    fputc('\n', stderr);
    stdout_mid_line = false;
}

int rt_eprintf(const char *format, ...) {
    // What went to standard output first comes first in a shared terminal or log.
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
        // Where both streams reach one terminal or file, a progress line
        // still open there is ended first, so the line stands on its own.
        if (text[0] != '\n') linux_error_line_start();
        fwrite(text, 1, static_cast<size_t>(n), stderr);
        if (linux_streams_shared()) stdout_mid_line = text[n - 1] != '\n';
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
    return isatty(handle) ? 1 : 0;
}
