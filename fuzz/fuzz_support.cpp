// SPDX-License-Identifier: MIT
// The scratch directory, the caught output and the fatal-exit return.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/screen.h"
#include "filelayer/file_ops.h"
#include "platform/runtime.h"
#include "platform/seams.h"
#include "timing/delay.h"

namespace {

std::string scratch;
int output_fd = -1;
void (*fuzz_body)(void); // what fuzz_run runs

// The buffers a process would lose at its end; the layer's tables still
// point at them after a fatal exit.
void give_back_buffers(void) {
    for (int h = 0; h < FILE_HANDLE_SLOTS; ++h) {
        if (BufferRegistry[h]) near_release(BufferRegistry[h]);
        BufferRegistry[h] = nullptr;
        OpenNameTable[h][0] = '\0';
    }
}

} // namespace

void fuzz_setup(void) {
    if (!scratch.empty()) return;
    char pattern[] = "/tmp/kstpack-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    scratch = pattern;
    if (chdir(pattern) != 0) abort();
    mkdir("KST", 0755);
    setenv("KSTPACK_DRIVE_C", pattern, 1);
    setenv("PATH", "", 1);
    unsetenv("KSTPACK_FAIL");
    output_fd = memfd_create("kstpack-stdout", 0);
    if (output_fd < 0 || dup2(output_fd, 1) < 0) abort();
    // The fatal exit draws on the screen; its pauses (and the measuring of the
    // delay loop at the first of them) are not wanted here.
    screen_init();
    delay_calibration = 0;
    delay_calibrated = true;
    platform_set_sleeping(false); // the loop then runs no passes at all
}

void fuzz_write_file(const char *relative, const uint8_t *bytes, size_t size) {
    int fd = open(relative, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

std::string fuzz_read_file(const char *relative) {
    std::string bytes;
    int fd = open(relative, O_RDONLY);
    if (fd < 0) return bytes;
    char chunk[8192];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

bool fuzz_file_exists(const char *relative) {
    struct stat st;
    return stat(relative, &st) == 0;
}

void fuzz_remove_file(const char *relative) {
    unlink(relative);
}

int fuzz_run(void (*body)(void)) {
    fflush(stdout);
    if (ftruncate(output_fd, 0) != 0 || lseek(1, 0, SEEK_SET) != 0) abort();
    platform_reset_files();
    platform_reset_exit_handlers();
    platform_fail_reset();
    FileError = {};
    fuzz_body = body;
    int exit_status = platform_catch_exit([](void *) { fuzz_body(); }, nullptr);
    fflush(stdout);
    platform_reset_files();
    give_back_buffers();
    return exit_status;
}

std::string fuzz_output(void) {
    std::string bytes;
    off_t end = lseek(1, 0, SEEK_END);
    if (end > 0) {
        bytes.resize(static_cast<size_t>(end));
        if (pread(1, bytes.data(), bytes.size(), 0) != end) abort();
    }
    return bytes;
}

void fuzz_check(bool ok, const char *what) {
    if (ok) return;
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}
