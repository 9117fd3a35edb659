// SPDX-License-Identifier: MIT
// The conference store: CNAMES.@@@ and CNAMES.ADD opened, checked and counted,
// with one of three caches in far memory. There is one store, conf_store.
#pragma once

#include <cstdint>

#include "filelayer/buf_file.h"
#include "filelayer/file_ops.h"
#include "platform/dos_file.h"
#include "platform/far_mem.h"

enum : uint16_t {
    CONF_CACHE_ALL = 0,    // every record in one far block, files closed
    CONF_CACHE_RECENT = 1, // the 16 records loaded last, first in first out
    CONF_CACHE_NONE = 2,   // every read goes to the files
};

constexpr uint16_t CONF_RECENT_SLOTS = 16;
constexpr uint16_t CONF_SLOT_EMPTY = 0xFFFF;
// The whole-store block must stay below this so that all of it lies in one
// 64 KB segment, addressed with 16-bit offsets.
constexpr uint32_t CONF_CACHE_ALL_LIMIT = 64000;

// One entry of the recent-records table: which conference a slot holds.
struct ConfSlot {
    uint16_t conf_number; // CONF_SLOT_EMPTY for none
    uint16_t slot;        // index of the 739-byte slot in the block
};

struct ConfRecord;

struct ConfStore {
    BufFile add_file;
    BufFile main_file;
    ConfSlot slots[CONF_RECENT_SLOTS]; // newest first
    uint16_t next_slot;                // slot the next loaded record takes
    uint8_t writable;                  // non-zero: create, repair and extend the files
    uint16_t count;                    // records in CNAMES.@@@
    uint8_t main_cut;                  // non-zero: CNAMES.@@@ ends inside record count
    uint16_t add_count;                // whole records in CNAMES.ADD (reading only)
    uint16_t cache_mode;
    FarPtr cache;           // null when there is no block
    uint16_t cache_records; // records the CONF_CACHE_ALL block holds
    // The first record load since conf_open that failed on the files (not one
    // that merely met the end of a short file), or a CNAMES.ADD whose length
    // could not be had: its DOS error and the path of the file, so that a
    // caller can tell a zeroed record from a real one.
    uint16_t read_error;
    FileCause read_cause; // what read_error is
    char read_error_path[66];
    // Each file as it stood when its records were counted, so that a
    // change while they were read can be told (conf_unchanged).
    DosFileMark main_mark;
    DosFileMark add_mark;
    // The writable mode's conf_write, through which a read past the end
    // appends its (zero) record; null for reading. Set by conf_open alone,
    // so that a program that opens the store only for reading carries no
    // write.
    int16_t (*extend)(uint16_t n, const ConfRecord *record);
};

extern ConfStore conf_store;

// The path of a file of the store: the host's base path (host_config's
// conf_file_path) and extension (".@@@" or ".ADD"), into room (66 bytes).
void conf_file_name(const char *extension, char *room);
// Opens the store from host_config: for reading (mode 0; a missing file is
// never made) or for writing (the files are created, repaired and extended as
// needed). Ends the program through fatal_exit when a file cannot be opened
// or CNAMES.@@@ is wrong.
void conf_open(uint8_t mode);
// Counts the records of a store open for reading without a cache of all
// records again, and drops what its buffers hold, so that the reads that
// follow see the files as they are now (a failure is kept in read_error).
void conf_recount(void);
// Begins the long pass of a Fido scan over a store open for reading without
// a cache: both files' buffers grow into the near heap left free (beside the
// conference bitmap), up to the platform's limit, when nothing is read ahead
// in them. Only the size of the reads changes.
void conf_begin_scan(void);
// Ends the long pass of a Fido scan over a store open for reading without a
// cache: both files' buffers go back to the size of reads on demand, which
// leaves the near heap to the pack's buffers (on DOS the scan's two take
// half of it). The store reads on as before.
void conf_end_scan(void);
// What the rest of the program needs to know of the open store: the records
// of CNAMES.@@@, the whole records of CNAMES.ADD (reading only), and whether
// CNAMES.@@@ ends inside a record.
inline uint16_t conf_count(void) {
    return conf_store.count;
}
inline uint16_t conf_add_count(void) {
    return conf_store.add_count;
}
inline bool conf_main_cut(void) {
    return conf_store.main_cut != 0;
}
// The first failure of the store's reads since conf_open (read_error): its
// DOS code, and *path (path may be null) the file it failed on; 0, *path
// untouched, when every read so far was sound.
uint16_t conf_read_error(const char **path);
// The cause of that failure (its code, kind and critical-error code).
FileCause conf_read_cause(void);
// Whether both files are still as they stood when their records were
// counted (conf_open, conf_recount): DOS_FILE_SAME, or _CHANGED or _GONE
// with *path the file that is not, or -1 (FileError, *path) when it could
// not be told. On DOS a file's size, date and time tell; on Linux and
// Windows also that its name holds the very file read.
int16_t conf_unchanged(const char **path);
// Closes both files and frees the cache; does nothing on a closed store.
void conf_close(void);
// Rebuilds the CNAMES.ADD records missing at its end from their main records.
// Only for a store open for writing with count known.
void conf_repair_add(void);
