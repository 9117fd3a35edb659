// SPDX-License-Identifier: MIT
// The line that explains a fatal exit, for console/fatal.h's hook.
#pragma once

#include "console/fatal.h"

// Writes, for the failure the reason names, one "kstpack: " line (stderr
// and the log) that says what the run tried before the fatal message and
// why it failed: the places searched for
// KESTRAN.DAT, the version mark found, a conference file's DOS path and
// DOS's reason, a drive that nothing maps, a KESTRAN.DAT saved with LF line
// ends. Reads the file layer's last error, so it must run before any other
// file call.
void fatal_explain(FatalReason reason);
// Makes fatal_explain the fatal exit's explaining line for the run of the
// program at program_path (argv[0]; null when unknown), the second place the
// search for KESTRAN.DAT looks; directory_given when -C named the first.
void fatal_explain_start(const char *program_path, bool directory_given);
