// SPDX-License-Identifier: MIT
// The runtime on Windows, as a DOS C runtime gives it: the program's own
// path, and what the shared exit and output (hosted/runtime.cpp) ask of the
// system: the low byte of the status as the process's exit code
// (%ERRORLEVEL%), and standard output in text mode, where a line ends in
// CR LF, as on DOS.
#include "platform/runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_file.h"
#include "platform/hosted/dos_handles.h"
#include "platform/seams.h"
#include "platform/win32/dos_host.h"
#include "platform/win32/host.h"

namespace {

char program_path[HOST_PATH_MAX * 3];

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

} // namespace

bool host_streams_shared(void) {
    return same_place(GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE));
}

uint16_t host_stdout_failure(void) {
    return errno == ENOSPC ? uint16_t(DOSERR_DISK_FULL) : uint16_t(DOSERR_WRITE_FAULT);
}

bool host_put_stdout(const char *text, size_t length) {
    fwrite(text, 1, length, stdout);
    return ferror(stdout) != 0;
}

void win32_startup(int argc, char **argv) {
    // DOS hands a program its full path.
    wchar_t own[HOST_PATH_MAX];
    DWORD n = GetModuleFileNameW(nullptr, own, HOST_PATH_MAX);
    if (argc > 0 && n > 0 && n < HOST_PATH_MAX &&
        win32_narrow(own, program_path, sizeof program_path))
        argv[0] = program_path;
    win32_drive_startup();
    win32_clock_startup();
    hosted_test_settings();
}

[[noreturn]] void host_end_process(int status) {
    win32_show_screen();
    // Let go of the held directories before the end: wine may close a
    // process's handles a moment after its parent saw it end.
    host_release_directories();
    ExitProcess(static_cast<UINT>(status & 0xFF)); // DOS keeps the low byte of the status
}

const char *rt_getenv(const char *name) {
    // Windows' PATH is already in DOS form: ';' between paths, '\' in them.
    return name ? getenv(name) : nullptr;
}

int rt_isatty(int handle) {
    if (handle < 0 || handle > 2) return 0;
    static const DWORD WHICH[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return GetFileType(GetStdHandle(WHICH[handle])) == FILE_TYPE_CHAR ? 1 : 0;
}
