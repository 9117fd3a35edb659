// SPDX-License-Identifier: MIT
// What find first does alike on both hosts: the choice among the entries,
// compared the way DOS compares names, as 8.3 fields ("*" fills the rest of
// its field with "?", and "?" matches any character or the blank that pads
// a short name); the disk transfer area, and the record left in it byte by
// byte at DOS's offsets: attribute at 21, packed time at 22, date at 24,
// size at 26, the name with its dot at 30.
#include <cstdio>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/hosted/hosted.h"

namespace {

uint8_t default_dta[128]; // DOS starts a program with its DTA in the PSP
uint8_t *dta = default_dta;

// The search find next goes on with: the last find first's path and mask,
// the name it gave (or the last find next's), and the exact name it gave
// first, passed over from then on.
struct Search {
    bool active;
    bool continuing; // a find next is running its find first
    char path[128];
    uint16_t attribute_mask;
    char after[256];
    char skip[256];
};
Search search;

void put16(uint8_t *at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

void disk_set_dta(uint8_t *area) {
    dta = area ? area : default_dta;
}

uint8_t *disk_dta(void) {
    return dta;
}

void hosted_dta_reset(void) {
    dta = default_dta;
}

void hosted_fill_find_record(const char *name, uint8_t attributes, uint16_t time, uint16_t date,
                             uint32_t size) {
    char fields[11];
    dos_name_fields(name, false, fields);
    memset(dta, 0, DOS_FIND_RECORD_SIZE);
    dta[21] = attributes;
    put16(dta + 22, time);
    put16(dta + 24, date);
    put16(dta + 26, static_cast<uint16_t>(size));
    put16(dta + 28, static_cast<uint16_t>(size >> 16));
    dos_fields_name(fields, reinterpret_cast<char *>(dta + 30));
}

void hosted_find_start(FindChoice *choice, const char *last, uint16_t attribute_mask) {
    dos_name_fields(last, true, choice->pattern);
    choice->wanted = last;
    choice->exact_wanted = !strpbrk(last, "?*");
    choice->attribute_mask = attribute_mask;
    choice->have = false;
    choice->exact = false;
    choice->name[0] = '\0';
    choice->after = "";
    choice->skip = "";
    if (search.continuing) {
        choice->exact_wanted = false;
        choice->after = search.after;
        choice->skip = search.skip;
    } else {
        search.active = false;
    }
}

bool hosted_find_weighs(const FindChoice *choice, const char *name, bool *exact) {
    char fields[11];
    if (!dos_name_fields(name, false, fields) || !dos_fields_match(choice->pattern, fields))
        return false;
    if (strcmp(name, choice->after) <= 0 || strcmp(name, choice->skip) == 0) return false;
    *exact = choice->exact_wanted && strcmp(name, choice->wanted) == 0;
    return !choice->exact && (!choice->have || *exact || strcmp(name, choice->name) <= 0);
}

bool hosted_find_offer(FindChoice *choice, const char *name, bool exact, uint8_t attributes) {
    // Hidden, system and directory entries show only when asked for.
    if (attributes & ~choice->attribute_mask &
        (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY))
        return false;
    snprintf(choice->name, sizeof choice->name, "%s", name);
    choice->have = true;
    choice->exact = exact;
    return true;
}

void hosted_find_remember(const char *path, uint16_t attribute_mask, const FindChoice *choice) {
    if (search.continuing) {
        snprintf(search.after, sizeof search.after, "%s", choice->name);
        return;
    }
    search.active = strlen(path) < sizeof search.path;
    if (!search.active) return;
    strcpy(search.path, path);
    search.attribute_mask = attribute_mask;
    // An exact first answer may not be the first in byte order: the rest
    // come from the start, without it.
    snprintf(search.after, sizeof search.after, "%s", choice->exact ? "" : choice->name);
    snprintf(search.skip, sizeof search.skip, "%s", choice->exact ? choice->name : "");
}

int16_t disk_find_first(const char *path, uint16_t attribute_mask, bool (*hidden)(const char *key),
                        char *name_out) {
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_PARENT, &host);
    // The keys of the entries, for the dry run to hide the names it knows.
    char directory_key[DISK_KEY_MAX] = "";
    if (!error && hidden) error = host_directory_key(&host, directory_key);
    FindChoice choice;
    HostFound found = {};
    if (!error) {
        hosted_find_start(&choice, host.last, attribute_mask);
        error = host_find_choose(&host, hidden ? directory_key : nullptr, hidden, &choice, &found);
    }
    if (error) return static_cast<int16_t>(hosted_fail(error));
    hosted_fill_find_record(choice.name, found.attributes, found.time, found.date, found.size);
    hosted_find_remember(path, attribute_mask, &choice);
    snprintf(name_out, DISK_NAME_MAX + 1, "%s", choice.name);
    return 0;
}

int16_t disk_find_next(bool (*hidden)(const char *key), char *name) {
    if (!search.active) return static_cast<int16_t>(hosted_fail(DOSERR_NO_MORE_FILES));
    search.continuing = true;
    int16_t found = disk_find_first(search.path, search.attribute_mask, hidden, name);
    search.continuing = false;
    if (found < 0) search.active = false;
    return found;
}
