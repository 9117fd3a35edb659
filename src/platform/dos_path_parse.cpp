// SPDX-License-Identifier: MIT
// The one DOS path parser; see dos_path_parse.h.
#include "platform/dos_path_parse.h"

#include <cstring>

namespace {

constexpr uint16_t INVALID_FUNCTION = 1;
constexpr uint16_t FILE_NOT_FOUND = 2;
constexpr uint16_t PATH_NOT_FOUND = 3;
constexpr size_t PATH_MAX_CHARS = 65;
constexpr int BASE_MAX = 8;
constexpr int EXTENSION_MAX = 3;

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The characters DOS's name table excludes: controls, the blank and these.
bool forbidden(char c, bool wildcards) {
    if (static_cast<unsigned char>(c) <= ' ') return true;
    if (c == '?' || c == '*') return !wildcards;
    return strchr("\"[]:|<>+=;,", c) != nullptr;
}

// Checks one name of length characters (no separator in it) and stores it
// cut to 8.3 in room. 0, or DOS's code, as MS-DOS 4.00 answers: a last
// name with a second dot ("FIDO.CFG.", "FIDO..") is not found (2), as is
// one with a wildcard an open or create meets (opening); any other fault
// is path not found (3).
uint16_t take_name(const char *name, size_t length, bool last, bool wildcards, bool opening,
                   char *room) {
    if (length == 0 || name[0] == '.') return PATH_NOT_FOUND; // no base name
    uint16_t unfound = last ? FILE_NOT_FOUND : PATH_NOT_FOUND;
    // "FIDO." is FIDO: a dot with nothing after it is an empty extension.
    const char *dot = static_cast<const char *>(memchr(name, '.', length));
    size_t base = dot ? static_cast<size_t>(dot - name) : length;
    size_t extension = dot ? length - base - 1 : 0;
    if (dot && memchr(dot + 1, '.', extension)) return unfound;
    for (size_t i = 0; i < length; ++i) {
        if (name + i == dot) continue;
        if (last && opening && !wildcards && (name[i] == '?' || name[i] == '*')) return unfound;
        if (forbidden(name[i], wildcards)) return PATH_NOT_FOUND;
    }
    size_t kept_base = base < BASE_MAX ? base : BASE_MAX;
    size_t kept_extension = extension < EXTENSION_MAX ? extension : EXTENSION_MAX;
    memcpy(room, name, kept_base);
    size_t used = kept_base;
    if (kept_extension > 0) {
        room[used++] = '.';
        memcpy(room + used, dot + 1, kept_extension);
        used += kept_extension;
    }
    room[used] = '\0';
    return 0;
}

} // namespace

uint16_t dos_path_parse(const char *path, uint8_t flags, DosPath *out) {
    out->drive = 0;
    out->rooted = false;
    out->climbs = 0;
    out->count = 0;
    size_t total = strlen(path);
    if (total == 0 || total > PATH_MAX_CHARS) return PATH_NOT_FOUND;
    const char *p = path;
    out->drive = dos_path_drive(path);
    if (out->drive) p += 2;
    // A network path (\\SERVER\SHARE\...), which DOS hands to a redirector;
    // without one the kernel answers invalid function.
    if (!out->drive && is_separator(p[0]) && is_separator(p[1])) return INVALID_FUNCTION;
    if (is_separator(*p)) {
        out->rooted = true;
        ++p;
        if (*p == '\0') return 0; // the root itself: "C:\", "\"
    }
    for (;;) {
        const char *name = p;
        while (*p && !is_separator(*p))
            ++p;
        size_t length = static_cast<size_t>(p - name);
        bool last = *p == '\0';
        // A doubled separator is one, as DOS reads it: "C:\KST\\FIDO.CFG".
        if (length == 0 && !last) {
            ++p;
            continue;
        }
        if (length == 1 && name[0] == '.') {
            // the same directory
        } else if (length == 2 && name[0] == '.' && name[1] == '.') {
            if (out->count > 0)
                --out->count;
            else if (!out->rooted)
                ++out->climbs; // at a root ".." stays there
        } else {
            bool wildcards = last && (flags & DOS_PARSE_PATTERN);
            if (out->count >= DOS_PATH_DEPTH) return PATH_NOT_FOUND;
            uint16_t error = take_name(name, length, last, wildcards, (flags & DOS_PARSE_OPEN) != 0,
                                       out->names[out->count]);
            if (error) return error;
            ++out->count;
        }
        if (last) return 0;
        ++p; // the separator
    }
}

char dos_path_drive(const char *path) {
    return is_letter(path[0]) && path[1] == ':' ? dos_upper(path[0]) : '\0';
}

size_t dos_path_directory_length(const char *path) {
    size_t directory = 0;
    for (size_t i = 0; path[i]; ++i)
        if (is_separator(path[i]) || (i == 1 && path[i] == ':' && is_letter(path[0])))
            directory = i + 1;
    return directory;
}

bool dos_name_same(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (dos_upper(*a) != dos_upper(*b)) return false;
    return *a == *b;
}

char dos_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
