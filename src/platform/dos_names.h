// SPDX-License-Identifier: MIT
// File names as find first compares them: the 11 characters of the 8.3
// fields, upper case and blank-padded. Portable, for every implementation.
#pragma once

#include <cstdint>

// Spreads name into its 8.3 fields. A pattern's "*" becomes "?" to the end
// of its field and a pattern's overlong field is cut, as DOS cuts it; a
// name with an overlong field, a second dot or nothing before its dot has
// no 8.3 form (false).
bool dos_name_fields(const char *name, bool is_pattern, char fields[11]);
// True when the name's fields match the pattern's ("?" matches anything).
bool dos_fields_match(const char pattern[11], const char fields[11]);
// The fields written back as a name ("FIDO.CFG"); out holds 13 bytes.
void dos_fields_name(const char fields[11], char out[13]);
