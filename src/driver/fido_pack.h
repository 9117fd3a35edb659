// SPDX-License-Identifier: MIT
// Packing the Fido conference configuration file: every record whose
// conference is not marked in the bitmap, or was kept already, is dropped.
#pragma once

#include <cstdint>

#include "driver/conf_bitmap.h"
#include "driver/failure_report.h"
#include "filelayer/buf_file.h"
#include "filelayer/file_ops.h"

constexpr const char *PACK_OUTPUT_NAME = "tmp.cfg"; // in the current directory

// The records of a pack: kept in tmp.cfg and dropped from it.
struct PackCounts {
    uint32_t kept;
    uint32_t removed;
    bool packed; // the packed copy took the Fido file's place (or would, dry)
};

// The Fido file of a pack, opened deny-write before the conferences are
// scanned and held so until its packed copy has taken its place: the scan and
// the pack see one state of the host, and no node's write to it is lost.
struct FidoInput {
    uint8_t state;    // FIDO_INPUT_...
    RunFailure error; // FIDO_INPUT_FAILED, _UNSEEN, _REFUSED: what failed
    uint16_t time;    // FIDO_INPUT_OPEN: the file's time and date as opened
    uint16_t date;
    BufFile file;
};
enum : uint8_t {
    FIDO_INPUT_NOT_DUE = 0, // Fido off, or no Fido file
    FIDO_INPUT_OPEN = 1,    // held in file
    FIDO_INPUT_FAILED = 2,  // there, but it would not open (not yet said)
    FIDO_INPUT_LATER = 3,   // not there before the scan: looked for again
    FIDO_INPUT_UNSEEN = 4,  // the look for it failed (not yet said)
    FIDO_INPUT_REFUSED = 5, // its directory could not be held (not yet said): nothing is touched
};

// Warns on stderr (and in the log) that Fido is on but nothing is at the
// path of line 246, saying what is wrong with the line when it cannot name a
// DOS file (a control character, a bare line feed, a path the host cut).
void warn_no_fido_file(const char *fido_config_path);
// Notes in the log (and with -v on stderr) that Fido is off.
void note_fido_off(void);
// Before the scan, once the conference store is open: opens the Fido file when Fido is on
// and it is there; the answer is in input, which fido_input_close releases.
void fido_input_hold(uint8_t fido_enabled, const char *fido_config_path, FidoInput *input);
// When the pack is about to begin: settles a packed copy left by an
// interrupted run (see settle_packed_copy), opens the Fido file if it was
// not there before, and tells whether a pack is due: 1 (input open, or its
// open failure to be said by the pack), 0, or -1 (said on stderr).
int16_t fido_input_settle(const char *fido_config_path, FidoInput *input);
void fido_input_close(FidoInput *input);

// Copies the Fido file settled in input into tmp.cfg, keeping the records of
// marked conferences (their bits are cleared as they are kept) and writing a
// removal line for each other record, then puts tmp.cfg in its place.
// 0 when the run completed: packed, or nothing due (no bitmap, Fido off, no
// file). -1 when the pack was due but the file was not replaced; one line on
// stderr then says why, and the file is as it was (or see replace_file_safely).
// The records kept and dropped are added to *counts, and packed set when the
// copy took the file's place.
int16_t pack_fido_input(uint16_t num_conferences, ConfBitmap *bitmap, const char *fido_config_path,
                        FidoInput *input, PackCounts *counts);
