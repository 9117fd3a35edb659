// SPDX-License-Identifier: MIT
// Packing the Fido conference configuration file: every record whose
// conference is not marked in the bitmap, or was kept already, is dropped.
#pragma once

#include <cstdint>

#include "driver/conf_bitmap.h"

constexpr const char *PACK_OUTPUT_NAME = "tmp.cfg"; // in the current directory

// The records of the last pack: kept in tmp.cfg and dropped from it.
struct PackCounts {
    uint32_t kept;
    uint32_t removed;
    bool packed; // the packed copy took the Fido file's place (or would, dry)
};
extern PackCounts pack_counts;

// Copies the file at fido_config_path into tmp.cfg, keeping the records of
// marked conferences (their bits are cleared as they are kept) and writing a
// removal line for each other record, then puts tmp.cfg in its place.
// 0 when the run completed: packed, or nothing due (no bitmap, Fido off, no
// file). -1 when the pack was due but the file was not replaced; one line on
// stderr then says why, and the file is as it was (or see replace_file_safely).
int16_t pack_fido_config(uint16_t num_conferences, ConfBitmap *bitmap, uint8_t fido_enabled,
                         const char *fido_config_path);
