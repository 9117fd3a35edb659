// SPDX-License-Identifier: MIT
#include "support/spawn_win32.h"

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
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = input;
    start.hStdOutput = output;
    start.hStdError = error;
    PROCESS_INFORMATION process = {};
    std::wstring cwd = wide(options.cwd);
    if (!CreateProcessW(wide(path).c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, block.data(),
                        cwd.empty() ? nullptr : cwd.c_str(), &start, &process)) {
        if (failure) *failure = GetLastError();
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}
