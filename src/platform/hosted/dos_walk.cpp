// SPDX-License-Identifier: MIT
// The walk of a DOS path over the host's tree, for both hosted builds: the
// path taken apart by the portable parser (dos_path_parse.h), each name
// looked up in the directory reached so far by the host (dos_path.cpp),
// which gives the entry's own spelling and kind. This is the only place a
// DOS path is resolved.
//
// A name on the way must be a directory: MS-DOS 4.00 answers "path not
// found" for a file named as one, whatever the service. Links among the
// directories are followed as link_rule.cpp allows; the last name is never
// a link, as DOS has none, unless it is the directory a change of directory
// names. A directory the run holds (held_dir.cpp) is reached through what
// its first look found, once its name has shown that it still leads there.
#include <cstring>

#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/hosted/hosted.h"

namespace {

// The entry dos_keep_spelling resolved, when kept is true.
HostPath kept_entry;
bool kept = false;

// The name to append for a create: the spelling kept for it, else upper
// case, as DOS spells the names it makes.
uint16_t append_new(HostPath *out, size_t *used, const char *name, size_t length) {
    if (host_walk_append_kept(kept ? &kept_entry : nullptr, out, used, name, length)) return 0;
    char upper[DOS_NAME_MAX + 1];
    for (size_t k = 0; k <= length; ++k)
        upper[k] = dos_upper(name[k]);
    return host_walk_append(out, used, upper, length) ? 0 : DOSERR_PATH_NOT_FOUND;
}

// What an entry found asks of the walk: a link among the directories, or
// the directory asked for, is followed as link_rule.cpp allows, and a name
// on the way must be a directory. 0, or the DOS code.
uint16_t check_found(const HostPath *out, size_t parent, const WalkEntry *entry, bool is_last,
                     ResolveMode mode) {
    if (entry->link && (!is_last || mode == RESOLVE_DIRECTORY)) {
        LinkFacts facts{};
        host_walk_link_facts(out, parent, &facts);
        uint16_t error = hosted_link_answer(&facts);
        if (error) return error;
    }
    return !is_last && !entry->directory ? uint16_t{DOSERR_PATH_NOT_FOUND} : uint16_t{0};
}

} // namespace

uint16_t hosted_resolve(const char *dos_path, ResolveMode mode, HostPath *out,
                        uint8_t parse_flags) {
    out->path[0] = 0;
    out->exists = false;
    out->last[0] = '\0';
    out->drive = 0;
    DosPath parsed;
    uint16_t error = dos_path_parse(
        dos_path,
        static_cast<uint8_t>((mode == RESOLVE_PARENT ? DOS_PARSE_PATTERN : DOS_PARSE_PLAIN) |
                             parse_flags),
        &parsed);
    size_t used = 0;
    if (!error) error = host_walk_start(&parsed, out, &used);
    if (error) return error;
    if (parsed.count == 0) { // the start itself, a directory
        if (mode == RESOLVE_PARENT) return DOSERR_PATH_NOT_FOUND;
        host_walk_end(out, used, WALK_AT_START);
        out->exists = true;
        return 0;
    }
    int held = held_directory_of(&parsed);
    WalkEntry entry = {};
    for (int i = 0; i < parsed.count; ++i) {
        const char *name = parsed.names[i];
        size_t length = strlen(name);
        bool is_last = i + 1 == parsed.count;
        if (is_last && held >= 0) {
            error = held_directory_enter(held, out, &used);
            if (error) return error;
        }
        if (is_last && mode == RESOLVE_PARENT) {
            host_walk_end(out, used, WALK_AT_PARENT);
            memcpy(out->last, name, length + 1);
            return 0;
        }
        error = host_walk_name_refused(name, length);
        if (error) return error;
        size_t parent = used;
        error = host_walk_lookup(out, &used, name, length, &entry);
        if (error == HOST_WALK_MISSING && is_last)
            return mode == RESOLVE_CREATE ? append_new(out, &used, name, length)
                                          : uint16_t{DOSERR_FILE_NOT_FOUND};
        // Only a missing directory is "path not found"; one that could not
        // be read (no descriptor left, no memory, a failing disk, no
        // permission) fails with its own reason.
        if (error && held >= 0 && !is_last) return held_directory_moved();
        if (error) return error == HOST_WALK_MISSING ? uint16_t{DOSERR_PATH_NOT_FOUND} : error;
        error = check_found(out, parent, &entry, is_last, mode);
        if (error) return error;
    }
    if (mode != RESOLVE_DIRECTORY && entry.link) {
        hosted_note_refusal(DOS_REFUSAL_SYMLINK);
        return DOSERR_ACCESS_DENIED;
    }
    host_walk_end(out, used, WALK_AT_ENTRY);
    out->exists = true;
    return 0;
}

void dos_keep_spelling(const char *path) {
    kept = false;
    kept = hosted_resolve(path, RESOLVE_EXISTING, &kept_entry) == 0;
}
