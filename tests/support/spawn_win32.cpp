// SPDX-License-Identifier: MIT
#include "support/spawn_win32.h"

#include <vector>

std::wstring wide(const std::string &text) {
    std::wstring out(text.size() + 1, L'\0');
    int n =
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return out;
}

namespace {

// A Linux path, as the build names its programs, on wine's drive Z: (the
// Linux root); any other path as it is.
std::string windows_path(const std::string &path) {
    if (path.empty() || path[0] != '/') return path;
    std::string out = "Z:" + path;
    for (char &c : out)
        if (c == '/') c = '\\';
    return out;
}

// One argument as the C runtime's parser reads it back: quotes around
// it, a quote escaped, backslashes doubled only before a quote.
std::wstring quoted(const std::string &arg) {
    std::wstring in = wide(arg), out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : in) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

} // namespace

HANDLE spawn_child(const std::string &program, const std::vector<std::string> &args,
                   const RunOptions &options, HANDLE input, HANDLE output, HANDLE error,
                   DWORD *failure) {
    std::string path = windows_path(program);
    std::wstring line = quoted(path);
    for (const std::string &arg : args)
        line += L" " + quoted(arg);
    std::wstring block;
    for (const std::string &entry : child_environment(options.env, options.unset))
        block += wide(entry) + L'\0';
    block += L'\0';
    // The child inherits its three standard handles and nothing else: with
    // every inheritable handle of the test passed on, a child spawned by one
    // thread of a test would hold the files and pipes another thread has
    // open at that instant (the C runtime opens files inheritable), until
    // it ends, and the other thread's own run or clean-up would meet them.
    HANDLE inherited[3];
    DWORD count = 0;
    for (HANDLE handle : {input, output, error}) {
        bool listed = false;
        for (DWORD k = 0; k < count; ++k)
            listed = listed || inherited[k] == handle;
        DWORD flags = 0;
        bool inheritable =
            handle && GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
        if (inheritable && !listed) inherited[count++] = handle;
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> room(size);
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(room.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        (count != 0 &&
         !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                    count * sizeof(HANDLE), nullptr, nullptr))) {
        if (failure) *failure = GetLastError();
        return nullptr;
    }
    STARTUPINFOEXW start = {};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = input;
    start.StartupInfo.hStdOutput = output;
    start.StartupInfo.hStdError = error;
    start.lpAttributeList = attributes;
    PROCESS_INFORMATION process = {};
    std::wstring cwd = wide(options.cwd);
    // Wine, with many processes starting at once, now and then fails a
    // start with ERROR_INTERNAL_ERROR before the child exists; nothing ran,
    // so starting again is safe and the case still sees one run.
    BOOL made = FALSE;
    DWORD made_error = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        made =
            CreateProcessW(wide(path).c_str(), line.data(), nullptr, nullptr, count != 0,
                           CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, block.data(),
                           cwd.empty() ? nullptr : cwd.c_str(), &start.StartupInfo, &process);
        made_error = GetLastError();
        if (made || made_error != ERROR_INTERNAL_ERROR) break;
        Sleep(50 << attempt);
    }
    DeleteProcThreadAttributeList(attributes);
    if (!made) {
        if (failure) *failure = made_error;
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}
