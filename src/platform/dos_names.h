// SPDX-License-Identifier: MIT
// File names as find first compares them: the 11 characters of the 8.3
// fields, upper case and blank-padded; and the names DOS gives its own
// devices. Portable, for every implementation.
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

// Whether name, one name of a path as the parser leaves it (dos_path_parse.h),
// is one of DOS's own character devices: CON, NUL, AUX, PRN, COM1 to COM4,
// LPT1 to LPT3 or CLOCK$, in any case and with any extension ("NUL.CFG").
// DOS reads such a name as the device in every directory, so it never names
// a file there.
bool dos_device_name(const char *name);
// Whether the last name of path, read as DOS reads it (either separator,
// trailing dots dropped, "." and ".." applied, cut to 8.3), is a device's;
// false for a path DOS refuses, which the services then refuse for
// themselves.
bool dos_path_names_device(const char *path);
