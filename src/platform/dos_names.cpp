// SPDX-License-Identifier: MIT
// File names as find first compares them.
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
