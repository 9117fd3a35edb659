// SPDX-License-Identifier: MIT
// The pack as the program runs it: the Fido file held, the conference store
// scanned into a bitmap, the Fido file packed against it.
#pragma once

#include <cstdint>

#include "driver/fido_pack.h"

// With the conference store open (conf_open): holds the Fido file when Fido
// is on, counts the store's files again once it is held, marks the Fido
// conferences in a bitmap of its own, and packs the held file against it
// unless what the store read cannot be trusted for a pack, writing the
// progress lines, the removal lines and "done." on standard output.
// 0 when the run completed: packed, or nothing due. -1 when the bitmap could
// not be had ("Unable to allocate memory"), or when the pack was due but the
// Fido file was not replaced: one line on stderr then says why. The records
// kept and dropped are added to *counts, and packed set when the copy took
// the file's place.
int16_t pack_fido_config(uint16_t num_conferences, uint8_t fido_enabled,
                         const char *fido_config_path, PackCounts *counts);
