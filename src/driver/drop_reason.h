// SPDX-License-Identifier: MIT
// Why the pack drops a record, for -v: the removal line says only which.
#pragma once

#include <cstdint>

#include "driver/conf_bitmap.h"
#include "driver/fido_record.h"

// Writes one line for a record the pack drops, to the log, and under -v to
// stderr too (report_log_note), so that a nightly log says what went:
// a number past the highest conference, a conference past the end of a
// conference file, one that is not a Fido conference and which of its name,
// net flag and net type fails, or a duplicate of a record already kept.
// Reads the conference from the open store; nothing without -v or a log.
void explain_drop(const FidoConfRecord *record, uint16_t num_conferences);
