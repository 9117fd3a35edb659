// SPDX-License-Identifier: MIT
#include "support/host_calls.h"

#include <cstdlib>
#include <cstring>
#include <windows.h>

#include "support/spawn_win32.h"

namespace {

std::string narrow(const wchar_t *text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

} // namespace

std::vector<std::string> host_environment() {
    std::vector<std::string> entries;
    wchar_t *block = GetEnvironmentStringsW();
    for (wchar_t *e = block; *e; e += wcslen(e) + 1)
        entries.push_back(narrow(e));
    FreeEnvironmentStringsW(block);
    return entries;
}

const char PATH_LIST_SEPARATOR[] = ";";
const char DIR_SEPARATOR[] = "\\";

bool same_variable(const std::string &a, const std::string &b) {
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

// Both the C runtime's copy (getenv) and the process's (a child's) are set.
void set_variable(const std::string &name, const std::string &value) {
    _putenv_s(name.c_str(), value.c_str());
    SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

void unset_variable(const std::string &name) {
    _putenv_s(name.c_str(), "");
    SetEnvironmentVariableW(wide(name).c_str(), nullptr);
}

bool set_file_time(const std::string &path, int64_t seconds) {
    HANDLE file = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // FILETIME counts 100 ns from 1601.
    uint64_t ticks = static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL;
    FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    bool done = SetFileTime(file, nullptr, &time, &time) != 0;
    CloseHandle(file);
    return done;
}

std::string entry_facts(const std::string &path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return "";
    uint64_t written = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                       data.ftLastWriteTime.dwLowDateTime;
    return "attr " + std::to_string(data.dwFileAttributes) + " mtime " + std::to_string(written);
}

bool make_symlink(const std::string &, const std::string &) {
    return false;
}

bool give_to_other_account(const std::string &) {
    return false; // owners are not what the Windows suite can set under wine
}

bool make_hard_link(const std::string &target, const std::string &link) {
    return CreateHardLinkW(wide(link).c_str(), wide(target).c_str(), nullptr) != 0;
}

std::string host_text(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}
