// SPDX-License-Identifier: MIT
// The retry policy over the handle-level operations: try again after a
// pause while DOS suggests it, 16 tries at most.
#pragma once

#include <cstdint>

#include "filelayer/file_ops.h"

// The code of the last critical error answered with Fail, as the platform's
// watch of INT 24h records it (the handler of /B, or DOS's own prompt), taken
// when DOS reports such a failure (error 83); 0 until one is seen. 0 is also
// DOS's code for a write-protected disk: FileError's kind and critical say
// which, this only makes the stored code.
extern uint8_t crit_error_code;

// Whether a critical error of DOS's code (or CRITICAL_UNKNOWN) may pass if
// tried again: the general failure SHARE raises where another program holds
// the file, a sharing or lock violation, and one whose code nobody saw. A
// write-protected disk, a drive not ready and the other faults of the
// hardware last until someone acts.
bool critical_may_pass(uint8_t critical);

// After a failed try: the next attempt counter, or -1 to give up.
int16_t retry_step(uint16_t attempt, const char *path, const char *verb);
// Pauses one second when long_pause is set; path and verb go no further.
void long_wait(const char *path, const char *verb, bool long_pause);

// Each call below tries its file_ namesake until it succeeds or the policy
// gives up; the failure of the last try goes into *failure (when not null),
// as the file_ calls give it (file_ops.h). A read or write on a handle the
// layer did not open is tried once.

// The handle, or -1.
int16_t open_retry(const char *path, uint8_t mode, FileFailure *failure = nullptr);
int16_t create_retry(const char *path, uint8_t mode, uint16_t attribute,
                     FileFailure *failure = nullptr);
// Bytes read (a short read is the end of the file, not retried), or -1.
int32_t read_retry(int16_t handle, void *buffer, uint16_t count, FileFailure *failure = nullptr);
// 0 when every byte was written, or -1 (a short write included).
int16_t write_retry(int16_t handle, const void *buffer, uint16_t count,
                    FileFailure *failure = nullptr);

// The first of count bytes from start that equals value, or null.
uint8_t *mem_find_byte(const void *start, uint8_t value, uint16_t count);
