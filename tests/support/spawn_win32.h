// SPDX-License-Identifier: MIT
// Starting a child on Windows, shared by run_program and HeldChild.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

#include "support/run_program.h"

// text (UTF-8) as Windows' wide characters.
std::wstring wide(const std::string &text);

// Starts program (a Linux path is taken on wine's drive Z:) with args, the
// environment and directory of options and the given standard handles,
// which must be inheritable. The process handle, or null with the error in
// *failure.
HANDLE spawn_child(const std::string &program, const std::vector<std::string> &args,
                   const RunOptions &options, HANDLE input, HANDLE output, HANDLE error,
                   DWORD *failure);
