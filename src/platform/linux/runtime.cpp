// The runtime on Linux: exit handlers, environment in DOS form, output.
#include "platform/runtime.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/linux/host.h"
#include "platform/seams.h"

namespace {

constexpr int EXIT_HANDLER_SLOTS = 32; // as in the DOS C runtimes
void (*exit_handlers[EXIT_HANDLER_SLOTS])(void);
int exit_handler_count = 0;
void (*exit_hook)(int) = nullptr;

std::string dos_path_value; // PATH in DOS form
std::string dos_program_path;

std::string to_dos_form(const char *value, bool is_list) {
    std::string out;
    for (const char *p = value; *p; ++p) {
        if (*p == '/')
            out += '\\';
        else if (is_list && *p == ':')
            out += ';';
        else
            out += *p;
    }
    return out;
}

} // namespace

void linux_startup(int argc, char **argv) {
    if (argc > 0 && argv[0]) {
        dos_program_path = to_dos_form(argv[0], false);
        argv[0] = dos_program_path.data();
    }
    const char *path = getenv("PATH");
    if (path) dos_path_value = to_dos_form(path, true);
}

int rt_atexit(void (*handler)(void)) {
    if (exit_handler_count >= EXIT_HANDLER_SLOTS) return -1;
    exit_handlers[exit_handler_count++] = handler;
    return 0;
}

void rt_exit(int status) {
    while (exit_handler_count > 0) exit_handlers[--exit_handler_count]();
    fflush(stdout);
    fflush(stderr);
    if (exit_hook) exit_hook(status);
    linux_before_exit();
    fflush(stderr);
    _exit(status);
}

void platform_set_exit_hook(void (*hook)(int status)) { exit_hook = hook; }

void platform_reset_exit_handlers(void) { exit_handler_count = 0; }

const char *rt_getenv(const char *name) {
    if (strcmp(name, "PATH") == 0) {
        const char *path = getenv("PATH");
        if (!path) return nullptr;
        dos_path_value = to_dos_form(path, true);
        return dos_path_value.c_str();
    }
    return getenv(name);
}

int rt_printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = vprintf(format, args);
    va_end(args);
    return n;
}

int rt_eprintf(const char *format, ...) {
    fflush(stdout);
    va_list args;
    va_start(args, format);
    int n = vfprintf(stderr, format, args);
    va_end(args);
    return n;
}
