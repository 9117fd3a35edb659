// Moving one file over another: a rename on the same drive, otherwise a block
// copy that carries the source's date, time and attributes to the target.
#pragma once

#include <cstdint>

// Results of copy_file and replace_file.
enum : uint16_t {
    COPY_OK = 0,           // copied (or the two paths are the same string)
    COPY_NO_SOURCE = 1,    // nothing changed
    COPY_NO_TARGET = 2,    // the target is gone, the source unchanged
    COPY_NO_MEMORY = 3,    // the target exists and is empty
    COPY_READ_FAILED = 4,  // the target is deleted
    COPY_WRITE_FAILED = 5, // the target is deleted
};

// Copies source to target (deleted first, created deny-all), cutting at the
// first Ctrl-Z when cut_at_eof_mark is set. The target gets the source's
// date and time, and its attributes plus the archive bit. A COPY_ result.
uint16_t copy_file(const char *source, const char *target, uint8_t cut_at_eof_mark);

// As copy_file without the cut, but the target is created in compatibility
// mode and stays open: on COPY_OK *held is its handle, complete, with the
// date, time and attributes applied. On any other result no target is left
// and *error_code holds the cause (a FileError code). A target that cannot be
// deleted first (another process holds it), or that is there again when the
// copy is created (error 80), gives COPY_NO_TARGET, untouched.
uint16_t copy_file_held(const char *source, const char *target, int16_t *held,
                        uint16_t *error_code);
// As copy_file_held, but from source_handle, source already open for reading,
// copied from its start and left open for its owner: no other process can
// put other data under that name between its writing and its copy.
uint16_t copy_open_file_held(int16_t source_handle, const char *source, const char *target,
                             int16_t *held, uint16_t *error_code);

// Puts source in place of target: by rename when both plainly lie on the same
// drive, else by copy_file and then deleting the source. 0, or the copy's
// result (the source then still holds the data).
uint16_t replace_file(const char *source, const char *target);
