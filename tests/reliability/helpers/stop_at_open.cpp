// SPDX-License-Identifier: MIT
// Preloaded into a program run: KSTPACK_STOP_AT_OPEN=NAME:N[,N...] makes the
// process stop itself (SIGSTOP) on entry to the Nth open of a file whose last
// path component is NAME (compared without regard to case), before the open
// happens, so that a test can act while the program stands at that instant
// and then let it go on with SIGCONT (to its next stop, if any).
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>

namespace {

int opens_seen = 0;

void maybe_stop(const char *path) {
    const char *setting = getenv("KSTPACK_STOP_AT_OPEN");
    if (!setting || !path) return;
    const char *colon = strrchr(setting, ':');
    if (!colon) return;
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    size_t length = static_cast<size_t>(colon - setting);
    if (strlen(name) != length || strncasecmp(name, setting, length) != 0) return;
    ++opens_seen;
    for (const char *count = colon + 1; *count; ++count) {
        if (atoi(count) == opens_seen) raise(SIGSTOP);
        while (*count && *count != ',')
            ++count;
        if (!*count) break;
    }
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
    return next<int (*)(const char *, int, ...)>("open")(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    maybe_stop(path);
    return next<int (*)(const char *, int, ...)>("open64")(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    maybe_stop(path);
    return next<int (*)(int, const char *, int, ...)>("openat")(dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    maybe_stop(path);
    return next<int (*)(int, const char *, int, ...)>("openat64")(dir, path, flags, mode);
}
}
