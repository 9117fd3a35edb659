// SPDX-License-Identifier: MIT
// Which conferences are Fido conferences: the test on a ConfRecord, and the
// scan that marks them in the conference bitmap.
#pragma once

#include <cstdint>

#include "confstore/conf_record.h"
#include "driver/conf_bitmap.h"

// True when the conference has a name, its net flag is set and its net type
// is the Fido type. A record of zero bytes is never a Fido conference.
bool is_fido_conference(const ConfRecord *record);
// The answer of mark_fido_conferences when every conference read as it is.
constexpr int32_t FIDO_SCAN_ALL_SURE = -1;
// Reads conferences 0 to conferences - 1 from the open conference store, in
// ascending order, and sets the bit of each Fido conference. The store's
// CNAMES.ADD holds add_records whole records; the first conference past them
// that has a name and its net flag in CNAMES.@@@ (it may be a Fido conference
// that lost its additional record), or FIDO_SCAN_ALL_SURE.
int32_t mark_fido_conferences(ConfBitmap *bitmap, uint16_t conferences, uint16_t add_records);
// Warns on stderr when the store's CNAMES.ADD holds fewer whole records
// (add_records) than the conferences that are both in use and stored in
// CNAMES.@@@ (stored): those read as not Fido, and their records will go.
void warn_short_add_file(uint16_t conferences, uint16_t stored, uint16_t add_records);
// Refuses the pack of the Fido file on stderr: CNAMES.ADD holds only
// add_records whole records, and conference (the first past them that has a
// name and its net flag) may be a Fido conference.
void report_short_add_refusal(const char *fido_config_path, uint16_t add_records,
                              uint32_t conference);
// Gives the same warning for CNAMES.@@@ when it ends inside a record (cut)
// before the conferences in use end: those from stored on read as not Fido.
void warn_cut_main_file(uint16_t conferences, uint16_t stored, bool cut);
