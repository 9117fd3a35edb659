// SPDX-License-Identifier: MIT
// File names as find first compares them, and the names of DOS's devices.
#include "platform/dos_names.h"

#include <cstring>

#include "platform/dos_path_parse.h"

bool dos_name_fields(const char *name, bool is_pattern, char fields[11]) {
    memset(fields, ' ', 11);
    int at = 0;
    int limit = 8;
    for (const char *p = name; *p; ++p) {
        if (*p == '.' && limit == 8) {
            if (p == name) return false; // ".profile" has no DOS form
            at = 8;
            limit = 11;
            continue;
        }
        if (*p == '.') return false; // a second dot
        if (*p == '*' && is_pattern) {
            while (at < limit)
                fields[at++] = '?';
            continue;
        }
        if (at >= limit) {
            if (is_pattern) continue;
            return false;
        }
        fields[at++] = dos_upper(*p);
    }
    return true;
}

bool dos_fields_match(const char pattern[11], const char fields[11]) {
    for (int i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != fields[i]) return false;
    return true;
}

void dos_fields_name(const char fields[11], char out[13]) {
    int n = 0;
    for (int i = 0; i < 8 && fields[i] != ' '; ++i)
        out[n++] = fields[i];
    if (fields[8] != ' ') {
        out[n++] = '.';
        for (int i = 8; i < 11 && fields[i] != ' '; ++i)
            out[n++] = fields[i];
    }
    out[n] = '\0';
}

bool dos_device_name(const char *name) {
    // MS-DOS 4.00's own: the kernel's NUL and IO.SYS's drivers.
    static const char *const DEVICES[] = {"CON",  "NUL",  "AUX",  "PRN",  "COM1", "COM2",
                                          "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    char base[DOS_NAME_MAX + 1];
    size_t length = 0;
    while (name[length] && name[length] != '.' && length < DOS_NAME_MAX) {
        base[length] = dos_upper(name[length]);
        ++length;
    }
    base[length] = '\0';
    for (const char *device : DEVICES)
        if (strcmp(base, device) == 0) return true;
    return false;
}

bool dos_path_names_device(const char *path) {
    DosPath parsed;
    if (dos_path_parse(path, DOS_PARSE_PATTERN, &parsed) != 0 || parsed.count == 0) return false;
    return dos_device_name(parsed.names[parsed.count - 1]);
}
