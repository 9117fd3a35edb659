// SPDX-License-Identifier: MIT
#include "support/held_child.h"

#include <windows.h>

#include "support/spawn_win32.h"

HeldChild::HeldChild(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &options) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE child_in, input, output, child_out;
    if (!CreatePipe(&child_in, &input, &inherit, 0)) return;
    if (!CreatePipe(&output, &child_out, &inherit, 0)) {
        CloseHandle(child_in);
        CloseHandle(input);
        return;
    }
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    HANDLE process = spawn_child(program, args, options, child_in, child_out,
                                 GetStdHandle(STD_ERROR_HANDLE), nullptr);
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (process) {
        process_ = reinterpret_cast<intptr_t>(process);
        input_ = reinterpret_cast<intptr_t>(input);
        char c;
        DWORD n;
        while (ReadFile(output, &c, 1, &n, nullptr) && n == 1 && c != '\n')
            if (c != '\r') first_line_ += c;
    } else {
        CloseHandle(input);
    }
    CloseHandle(output);
}

HeldChild::~HeldChild() {
    if (input_ != -1) CloseHandle(reinterpret_cast<HANDLE>(input_));
    if (process_ != -1) {
        WaitForSingleObject(reinterpret_cast<HANDLE>(process_), INFINITE);
        CloseHandle(reinterpret_cast<HANDLE>(process_));
    }
}
