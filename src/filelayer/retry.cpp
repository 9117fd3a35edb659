// SPDX-License-Identifier: MIT
// The retry policy: after a failed open, read or write, try again with a
// short pause while DOS's suggested action says the failure may pass (another
// node holding the file), at most 16 tries in all.
#include "filelayer/retry.h"

#include <cstring>

#include "filelayer/file_ops.h"
#include "platform/dos_file.h"
#include "timing/delay.h"

uint8_t crit_error_code = 0;

namespace {

constexpr uint8_t ACTION_RETRY = 1;
constexpr uint8_t ACTION_DELAY_AND_RETRY = 2;
constexpr uint8_t ACTION_ABORT = 4;
// Above every action DOS uses: a read or write on a handle the layer did not
// open, which is never retried.
constexpr uint8_t ACTION_NOT_OURS = 8;

constexpr uint16_t SHORT_PAUSE = 25; // delay units of 10 ms
constexpr uint16_t LONG_PAUSE = 100;
constexpr uint16_t LONG_PAUSE_ATTEMPT = 6;
constexpr uint16_t LAST_ATTEMPT = 15;

const char *const VERB_OPENING = "Opening";
const char *const VERB_READING = "Reading";
const char *const VERB_WRITING = "Writing";

bool is_ours(int16_t handle) {
    return handle >= 0 && handle < FILE_HANDLE_SLOTS && OpenNameTable[handle][0] != '\0';
}

// The recorded path of a handle, or "" for one the layer did not open.
const char *path_for_transfer(int16_t handle) {
    return is_ours(handle) ? OpenNameTable[handle] : "";
}

// After a failed try: the next attempt counter, or -1 to give up, as DOS's
// suggested action says (FileError's, or action for a handle that is not
// the layer's); a critical error's answer replaces both.
int16_t next_attempt(uint16_t attempt, const char *path, const char *verb, uint8_t action) {
    if (FileError.code == DOSERR_FAIL_ON_INT24) {
        if (FileError.kind != FK_CRITICAL) {
            FileError.kind = FK_CRITICAL;
            FileError.critical = CRITICAL_UNKNOWN;
        }
        if (FileError.critical != CRITICAL_UNKNOWN) crit_error_code = FileError.critical;
        FileError.code = static_cast<uint16_t>(FE_NO_MEMORY + crit_error_code);
        // A disk that is write-protected or not ready stays so: a Fail
        // answered at DOS's prompt is not asked again 16 times, and the
        // handler of /B fails at once.
        action = critical_may_pass(FileError.critical) ? ACTION_RETRY : ACTION_ABORT;
        FileError.action = action;
    }
    if (action > ACTION_DELAY_AND_RETRY) {
        long_wait(path, verb, false);
        return -1;
    }
    delay_wait(SHORT_PAUSE);
    uint16_t next = static_cast<uint16_t>(attempt + 1);
    if (next == LONG_PAUSE_ATTEMPT) long_wait(path, verb, true);
    if (next > LAST_ATTEMPT) return -1;
    return static_cast<int16_t>(next);
}

// DOS's suggested action after a failed read or write on handle, or, for a
// handle the layer did not open, one that tries no more (unless a critical
// error may pass); FileError keeps DOS's.
uint8_t transfer_action(int16_t handle) {
    return is_ours(handle) ? FileError.action : ACTION_NOT_OURS;
}

} // namespace

bool critical_may_pass(uint8_t critical) {
    switch (critical) {
    case 0x0C: // general failure: how SHARE's conflicts reach the handler
    case 0x0D: // sharing violation
    case 0x0E: // lock violation
    case CRITICAL_UNKNOWN:
        return true;
    default:
        return false;
    }
}

int16_t retry_step(uint16_t attempt, const char *path, const char *verb) {
    return next_attempt(attempt, path, verb, FileError.action);
}

void long_wait(const char *, const char *, bool long_pause) {
    if (long_pause) delay_wait(LONG_PAUSE);
}

int16_t open_retry(const char *path, uint8_t mode, FileFailure *failure) {
    int16_t attempt = 0;
    for (;;) {
        int16_t handle = file_open(path, mode);
        if (handle != -1) return handle;
        attempt = retry_step(static_cast<uint16_t>(attempt), path, VERB_OPENING);
        if (attempt == -1) return file_failed(failure, path);
    }
}

int16_t create_retry(const char *path, uint8_t mode, uint16_t attribute, FileFailure *failure) {
    int16_t attempt = 0;
    for (;;) {
        int16_t handle = file_create(path, mode, attribute);
        if (handle != -1) return handle;
        attempt = retry_step(static_cast<uint16_t>(attempt), path, VERB_OPENING);
        if (attempt == -1) return file_failed(failure, path);
    }
}

int32_t read_retry(int16_t handle, void *buffer, uint16_t count, FileFailure *failure) {
    int16_t attempt = 0;
    for (;;) {
        int32_t got = file_read(handle, buffer, count);
        if (got == count || (got >= 0 && FileError.kind == FK_SHORT_READ)) return got;
        attempt = next_attempt(static_cast<uint16_t>(attempt), path_for_transfer(handle),
                               VERB_READING, transfer_action(handle));
        if (attempt == -1) return file_failed(failure, nullptr);
    }
}

int16_t write_retry(int16_t handle, const void *buffer, uint16_t count, FileFailure *failure) {
    int16_t attempt = 0;
    for (;;) {
        int32_t put = file_write(handle, buffer, count);
        if (put == count) return 0;
        attempt = next_attempt(static_cast<uint16_t>(attempt), path_for_transfer(handle),
                               VERB_WRITING, transfer_action(handle));
        if (attempt == -1) return file_failed(failure, nullptr);
    }
}

uint8_t *mem_find_byte(const void *start, uint8_t value, uint16_t count) {
    if (count == 0) return nullptr;
    return static_cast<uint8_t *>(const_cast<void *>(memchr(start, value, count)));
}
