// SPDX-License-Identifier: MIT
// run_program on Windows: the child's standard output and error on pipes of
// their own, read by two threads so that neither fills while the other is
// waited on.
#include "support/run_program.h"

#include <thread>

#include "support/spawn_win32.h"

namespace {

// The Windows program ends its lines with CR LF on its text streams; they
// are folded to LF here, so that the suite's expected output is the
// Linux program's.
void drain(HANDLE pipe, std::string *sink) {
    char chunk[4096];
    DWORD n;
    while (ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) && n > 0)
        sink->append(chunk, n);
    size_t kept = 0;
    for (size_t i = 0; i < sink->size(); ++i)
        if (!((*sink)[i] == '\r' && i + 1 < sink->size() && (*sink)[i + 1] == '\n'))
            (*sink)[kept++] = (*sink)[i];
    sink->resize(kept);
}

} // namespace

RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const RunOptions &options) {
    RunResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return result;
    if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
        CloseHandle(out_read);
        CloseHandle(out_write);
        return result;
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    DWORD failure = 0;
    HANDLE process = spawn_child(program, args, options, input, out_write, err_write, &failure);
    CloseHandle(out_write);
    CloseHandle(err_write);
    CloseHandle(input);
    if (process) {
        std::thread errors(drain, err_read, &result.err);
        drain(out_read, &result.out);
        errors.join();
        WaitForSingleObject(process, INFINITE);
        DWORD status = 0;
        GetExitCodeProcess(process, &status);
        result.status = static_cast<int>(status);
        CloseHandle(process);
    } else {
        result.status = 127;
        result.err = "spawn: error " + std::to_string(failure);
    }
    CloseHandle(out_read);
    CloseHandle(err_read);
    return result;
}
