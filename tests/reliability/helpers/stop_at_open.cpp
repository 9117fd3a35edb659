// SPDX-License-Identifier: MIT
// Preloaded into a program run: KSTPACK_STOP_AT_OPEN=NAME:N[,N...] makes the
// process stop itself (SIGSTOP) on entry to the Nth open of a file whose last
// path component is NAME (compared without regard to case), before the open
// happens, so that a test can act while the program stands at that instant
// and then let it go on with SIGCONT (to its next stop, if any).
// KSTPACK_STOP_AT_READ=NAME:N[,N...] stops it the same way on entry to the
// Nth read of any descriptor opened under NAME, and KSTPACK_STOP_AT_FSYNC=N
// on entry to its Nth fsync.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

namespace {

int opens_seen = 0;
int reads_seen = 0;
int fsyncs_seen = 0;
constexpr int WATCHED_MAX = 64;
bool watched[WATCHED_MAX]; // descriptors opened under the name of KSTPACK_STOP_AT_READ

// Stops when seen is one of the counts of the list ("N[,N...]").
void stop_at_count(const char *counts, int seen) {
    for (const char *count = counts; *count; ++count) {
        if (atoi(count) == seen) raise(SIGSTOP);
        while (*count && *count != ',')
            ++count;
        if (!*count) break;
    }
}

// The counts of a NAME:N[,N...] setting when path's last name is NAME, or null.
const char *counts_for(const char *variable, const char *path) {
    const char *setting = getenv(variable);
    if (!setting || !path) return nullptr;
    const char *colon = strrchr(setting, ':');
    if (!colon) return nullptr;
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    size_t length = static_cast<size_t>(colon - setting);
    if (strlen(name) != length || strncasecmp(name, setting, length) != 0) return nullptr;
    return colon + 1;
}

void maybe_stop(const char *path) {
    if (const char *counts = counts_for("KSTPACK_STOP_AT_OPEN", path))
        stop_at_count(counts, ++opens_seen);
}

// After an open: a descriptor of the name whose reads are counted.
int opened(int fd, const char *path) {
    if (fd >= 0 && fd < WATCHED_MAX)
        watched[fd] = counts_for("KSTPACK_STOP_AT_READ", path) != nullptr;
    return fd;
}

template <typename Fn>
Fn next(const char *symbol) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, symbol));
}

mode_t mode_argument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    maybe_stop(path);
    return opened(next<int (*)(const char *, int, ...)>("open")(path, flags, mode), path);
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    maybe_stop(path);
    return opened(next<int (*)(const char *, int, ...)>("open64")(path, flags, mode), path);
}

int openat(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    maybe_stop(path);
    return opened(next<int (*)(int, const char *, int, ...)>("openat")(dir, path, flags, mode),
                  path);
}

int openat64(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    maybe_stop(path);
    return opened(next<int (*)(int, const char *, int, ...)>("openat64")(dir, path, flags, mode),
                  path);
}

ssize_t read(int fd, void *buffer, size_t count) {
    if (fd >= 0 && fd < WATCHED_MAX && watched[fd]) {
        const char *setting = getenv("KSTPACK_STOP_AT_READ");
        const char *colon = setting ? strrchr(setting, ':') : nullptr;
        if (colon) stop_at_count(colon + 1, ++reads_seen);
    }
    return next<ssize_t (*)(int, void *, size_t)>("read")(fd, buffer, count);
}

int fsync(int fd) {
    if (const char *counts = getenv("KSTPACK_STOP_AT_FSYNC")) stop_at_count(counts, ++fsyncs_seen);
    return next<int (*)(int)>("fsync")(fd);
}

int close(int fd) {
    if (fd >= 0 && fd < WATCHED_MAX) watched[fd] = false;
    return next<int (*)(int)>("close")(fd);
}
}
