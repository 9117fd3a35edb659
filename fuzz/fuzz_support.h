// SPDX-License-Identifier: MIT
// What the fuzz targets share: one scratch directory as the current
// directory and drive C:, standard output caught in memory, and a run of the
// program's code from which a fatal exit comes back instead of ending the
// process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Makes the scratch directory (with C:\KST in it) current, once.
void fuzz_setup(void);
// Replaces a file of the scratch directory (a path relative to it).
void fuzz_write_file(const char *relative, const uint8_t *bytes, size_t size);
std::string fuzz_read_file(const char *relative);
bool fuzz_file_exists(const char *relative);
void fuzz_remove_file(const char *relative);

// Runs body with the state of a fresh process (files, exit handlers, file
// error, captured output). Returns -1 when body returned, else the status
// that the program ended with through rt_exit; afterwards the handles are
// closed and every buffer the file layer held is given back, as the end of
// a process would.
int fuzz_run(void (*body)(void));
// Standard output written during the last fuzz_run.
std::string fuzz_output(void);
// Stops the fuzzer with a message when a check fails.
void fuzz_check(bool ok, const char *what);
