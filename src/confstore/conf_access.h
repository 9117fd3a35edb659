// SPDX-License-Identifier: MIT
// Conference records by number: read through the store's cache or from the
// two conference files, and written to both files.
#pragma once

#include <cstdint>

#include "confstore/conf_record.h"

// Fills all 739 bytes of record with conference n. A number at or past the
// end of CNAMES.@@@ gives a zero record (and, in a store open for writing,
// extends both files up to n). No failure is reported.
void conf_read(uint16_t n, ConfRecord *record);
// For a pass over many conferences that only tests them: fills the bytes of
// record that tell a Fido conference (the name's first byte at
// CONF_REC_NAME, CONF_REC_NET_FLAG and CONF_REC_NET_TYPE) as conf_read would,
// reading the files as conf_read would; any other byte may be left as it was.
// Failures are kept in the store's read_error alike.
void conf_read_fido_bytes(uint16_t n, ConfRecord *record);
// Stores record as record n of both files, filling any gap with zero
// records. 0, or -1 when the store is not open, n is 65,535 (past the largest
// count) or a seek or write fails (the cause in FileError; the count then
// still covers only what both files hold).
int16_t conf_write(uint16_t n, const ConfRecord *record);
// Reads record n straight from both files, past any cache: a main record that
// cannot be read whole, or a missing or partial additional record, counts as
// zero bytes.
void conf_load(uint16_t n, ConfRecord *record);
