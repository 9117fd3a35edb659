// The runtime on Linux, as a DOS C runtime gives it: the program's path and
// PATH in DOS form, the table of exit handlers, exit, and formatted output.
#include "platform/runtime.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/linux/host.h"
#include "platform/seams.h"

namespace {

constexpr int EXIT_HANDLER_SLOTS = 32; // as in the DOS C runtimes
void (*exit_handlers[EXIT_HANDLER_SLOTS])(void);
int exit_handler_count = 0;
void (*exit_hook)(int) = nullptr;

bool stdout_mid_line = false;
char *dos_program_path = nullptr;
// PATH in DOS form, and the host's value it was made from: it is made again
// only when the host's value changes, so a pointer the program holds stays good.
char *dos_path_value = nullptr;
char *dos_path_source = nullptr;

// A copy of value with '/' as '\' and, for a list, ':' as ';'. The caller frees it.
char *dos_form(const char *value, bool is_list) {
    size_t length = strlen(value);
    char *out = static_cast<char *>(malloc(length + 1));
    if (!out) return nullptr;
    for (size_t i = 0; i <= length; ++i) {
        char c = value[i];
        if (c == '/')
            c = '\\';
        else if (is_list && c == ':')
            c = ';';
        out[i] = c;
    }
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

} // namespace

void linux_startup(int argc, char **argv) {
    if (argc > 0) {
        char *path = program_path(argv[0]);
        if (path) {
            free(dos_program_path);
            dos_program_path = path;
            argv[0] = dos_program_path;
        }
    }
    linux_heap_startup();
    linux_fail_from_environment();
}

int rt_atexit(void (*handler)(void)) {
    if (!handler || exit_handler_count >= EXIT_HANDLER_SLOTS) return -1;
    exit_handlers[exit_handler_count++] = handler;
    return 0;
}

void rt_exit(int status) {
    // Each handler leaves the table before it runs, so one that ends the
    // program itself cannot run twice.
    while (exit_handler_count > 0)
        exit_handlers[--exit_handler_count]();
    fflush(stdout);
    fflush(stderr);
    if (exit_hook) exit_hook(status);
    linux_before_exit();
    fflush(stderr);
    _exit(status & 0xFF); // DOS keeps the low byte of the status
}

void platform_set_exit_hook(void (*hook)(int status)) {
    exit_hook = hook;
}

void platform_reset_exit_handlers(void) {
    exit_handler_count = 0;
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

int rt_printf(const char *format, ...) {
    // Formatted here rather than by vprintf, so that the last character sent
    // is known: the screen shown at exit must not join a progress line.
    char local[512];
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = vsnprintf(local, sizeof local, format, args);
    va_end(args);
    char *text = local;
    if (n >= static_cast<int>(sizeof local)) {
        text = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
        if (text) vsnprintf(text, static_cast<size_t>(n) + 1, format, again);
    }
    va_end(again);
    if (n < 0 || !text) return -1;
    if (n > 0) {
        fwrite(text, 1, static_cast<size_t>(n), stdout);
        stdout_mid_line = text[n - 1] != '\n';
    }
    if (text != local) free(text);
    return n;
}

bool linux_stdout_mid_line(void) {
    return stdout_mid_line;
}

int rt_eprintf(const char *format, ...) {
    // What went to standard output first comes first in a shared terminal or log.
    fflush(stdout);
    va_list args;
    va_start(args, format);
    int n = vfprintf(stderr, format, args);
    va_end(args);
    return n;
}
