// SPDX-License-Identifier: MIT
// The runtime on Linux, as a DOS C runtime gives it: the program's path and
// PATH in DOS form, the standard handles DOS opens, and what the shared exit
// and output (hosted/runtime.cpp) ask of the system.
#include "platform/runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/hosted/hosted.h"
#include "platform/linux/dos_host.h"
#include "platform/linux/host.h"
#include "platform/seams.h"

namespace {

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
    hosted_test_settings();
}

[[noreturn]] void host_end_process(int status) {
    hosted_show_screens();
    _exit(status & 0xFF); // DOS keeps the low byte of the status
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

uint16_t host_stdout_failure(void) {
    uint16_t code = errno ? dos_error_from_errno(errno, DOP_WRITE) : 0;
    return code ? code : static_cast<uint16_t>(DOSERR_WRITE_FAULT);
}

bool host_put_stdout(const char *text, size_t length) {
    // The program has one thread, and this call comes once per removal line:
    // the stream's lock would cost more than the copy into its buffer.
    fwrite_unlocked(text, 1, length, stdout);
    return ferror_unlocked(stdout) != 0;
}

// Linux has no text screen to write to: the rows go to stderr as lines.
bool host_show_row(const uint16_t *, int) {
    return false;
}

bool host_streams_shared(void) {
    struct stat out, err;
    return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino;
}

int rt_isatty(int handle) {
    return isatty(handle) ? 1 : 0;
}
