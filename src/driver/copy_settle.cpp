// SPDX-License-Identifier: MIT
// Before a pack: the packed copy that an earlier run left beside the Fido
// file put in place, or removed, or named and left as it is.
#include <cstdio>
#include <cstring>

#include "driver/failure_report.h"
#include "driver/fido_names.h"
#include "driver/fido_record.h"
#include "driver/safe_replace.h"
#include "filelayer/file_ops.h"
#include "host_traits.h" // this build's host: HOST_NAMES_MAY_DIFFER_IN_CASE
#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"

namespace {

// Read access, other processes denied writing: a copy another pack still
// writes (held in compatibility mode) is met with a sharing violation.
constexpr uint8_t COPY_LOOK_MODE = 0x20;

// Whether path's last name, read as DOS reads names (either separator,
// trailing dots dropped, cut to 8.3), has the form of a Fido file's packed
// copy or previous file: such a file may be its own copy (FIDO.$$G) or
// another Fido file's (FIDO.$CG beside FIDO.CFG), and would be taken for a
// stale one and deleted.
bool names_a_side_file(const char *path) {
    char name[DOS_NAME_MAX + 1];
    return fido_last_name(path, name) == 0 && fido_side_form(name);
}

// False when the path names a drive that does not exist; a path without a
// drive is on the current one.
bool drive_exists(const char *path) {
    char letter = dos_path_drive(path);
    return !letter || file_drive_valid(static_cast<uint8_t>(letter - 'A' + 1));
}

// Beside a Fido file that is missing, a copy under the name an earlier
// version gave every Fido file's copy may be this file's, or another's of
// the directory: it is named, never taken. 0 when there is none.
int16_t name_old_copy(const char *target) {
    RunFailure failure;
    int16_t target_present = entry_present(target, &failure);
    if (target_present != 0) return 0; // there, or the pack's own look says why not
    size_t directory = dos_path_directory_length(target);
    char old[FILE_PATH_ROOM];
    if (directory + strlen(OLD_PACKED_COPY_NAME) >= static_cast<size_t>(FILE_PATH_ROOM)) return 0;
    memcpy(old, target, directory);
    strcpy(old + directory, OLD_PACKED_COPY_NAME);
    int16_t old_present = entry_present(old, &failure);
    if (old_present < 0) {
        report_failure("look for", old, failure);
        return -1;
    }
    if (old_present == 0) return 0;
    report_line("cannot pack %s: it is missing, and %s beside it was left by an earlier "
                "version, which gave every Fido file's packed copy that name: rename it to %s "
                "if it is this file's, else remove it%s",
                target, old, target, report_advice(failure_of(DOSERR_ACCESS_DENIED)));
    return -1;
}

// What lies at the copy's name, as far as the pack needs to know.
struct CopyLook {
    bool directory;
    uint32_t length;    // a file: its length
    uint16_t count;     // its record count, when length holds the header
    RunFailure failure; // look_at_copy failed: why
};

// Looks at the entry at copy: a directory, or a file opened for reading
// (read-only ones too) and closed again, its length and header read. -1
// with the failure when it could not be looked at or opened: the platform
// refuses what DOS could not have (a link, a FIFO, a socket, a device).
int16_t look_at_copy(const char *copy, CopyLook *look) {
    *look = CopyLook{};
    FileEntry entry;
    if (file_find(copy, &entry, &look->failure) < 0) return -1;
    if (entry.attributes & DOS_ATTR_DIRECTORY) {
        look->directory = true;
        return 0;
    }
    int16_t handle = file_open(copy, COPY_LOOK_MODE, &look->failure);
    if (handle < 0) return -1;
    uint8_t header[FIDO_HEADER_SIZE];
    int32_t got = file_read(handle, header, FIDO_HEADER_SIZE, &look->failure);
    int32_t length = got < 0 ? -1 : file_seek(handle, 0, DOS_SEEK_END, &look->failure);
    if (length < 0) {
        file_close(handle);
        return -1;
    }
    file_close(handle);
    look->length = static_cast<uint32_t>(length);
    if (got == FIDO_HEADER_SIZE)
        look->count =
            static_cast<uint16_t>(header[FIDO_COUNT_OFFSET] | header[FIDO_COUNT_OFFSET + 1] << 8);
    return 0;
}

// Beside a missing Fido file: the copy goes into its place only when it is
// what a finished pack leaves there, a file that holds its header and every
// record its count promises; the platform refuses the rename of a file with
// a second name. Anything else is named, and nothing is changed.
int16_t recover_copy(const char *copy, const char *target) {
    char action[FILE_PATH_ROOM + 16];
    snprintf(action, sizeof action, "recover %s from", target);
    CopyLook look;
    if (look_at_copy(copy, &look) < 0) {
        report_failure(action, copy, look.failure);
        return -1;
    }
    if (look.directory) {
        report_line("cannot recover %s from %s: it is a directory, not a packed copy%s", target,
                    copy, report_advice(failure_of(DOSERR_ACCESS_DENIED)));
        return -1;
    }
    uint32_t whole = FIDO_HEADER_SIZE + static_cast<uint32_t>(look.count) * FIDO_RECORD_SIZE;
    if (look.length < FIDO_HEADER_SIZE || look.length < whole) {
        if (look.length < FIDO_HEADER_SIZE)
            report_line("cannot recover %s from %s: it holds %lu bytes, less than a Fido file's "
                        "header; it is no finished pack%s",
                        target, copy, static_cast<unsigned long>(look.length),
                        report_advice(failure_of(DOSERR_ACCESS_DENIED)));
        else
            report_line("cannot recover %s from %s: it holds %lu bytes, less than the %lu of its "
                        "header and the %u records its count promises; it is no finished pack%s",
                        target, copy, static_cast<unsigned long>(look.length),
                        static_cast<unsigned long>(whole), static_cast<unsigned>(look.count),
                        report_advice(failure_of(DOSERR_ACCESS_DENIED)));
        return -1;
    }
    RunFailure failure;
    if (file_rename(copy, target, &failure) < 0) {
        if (failure.refusal != DOS_REFUSAL_NONE)
            report_failure(action, copy, failure);
        else
            report_rename_failed(copy, target, failure, false);
        return -1;
    }
    report_line("recovered %s from %s, left by an interrupted pack", target, copy);
    return 0;
}

// The entries of target's directory that its name, its copy's name or
// another name with the same copy's name match, read as DOS reads names:
// found with find first and find next over BASE.*, hidden, system and
// directory entries too (file_exists's mask).
struct NameCensus {
    uint16_t fido;                // entries named as the Fido file (twins differ in case)
    uint16_t copy;                // entries named as its copy
    char other[DOS_NAME_MAX + 1]; // a file whose copy has the same name, or ""
};

// 0 with the census, or -1 with the failure when the directory could not
// be read through: a search that failed is no proof that a name is alone.
int16_t take_census(const char *target, const char *name, const char *copy_name, NameCensus *census,
                    RunFailure *failure) {
    *census = NameCensus{};
    size_t directory = dos_path_directory_length(target);
    const char *dot = strchr(name, '.');
    size_t base = dot ? static_cast<size_t>(dot - name) : strlen(name);
    char pattern[FILE_PATH_ROOM + 4];
    if (directory + base + 2 >= sizeof pattern - 1) return 0;
    memcpy(pattern, target, directory);
    memcpy(pattern + directory, name, base);
    strcpy(pattern + directory + base, ".*");
    FileEntry found;
    for (int16_t at = file_find(pattern, &found, failure); at == 0;
         at = file_find_next(&found, failure)) {
        const char *entry = found.name;
        char entry_copy[DOS_NAME_MAX + 1];
        if (dos_name_same(entry, name))
            ++census->fido;
        else if (dos_name_same(entry, copy_name))
            ++census->copy;
        else if (!(found.attributes & DOS_ATTR_DIRECTORY) && !census->other[0] &&
                 !fido_side_form(entry) && fido_side_name(entry, FIDO_SIDE_COPY, entry_copy) == 0 &&
                 dos_name_same(entry_copy, copy_name))
            strcpy(census->other, entry);
    }
    uint16_t code = failure->code;
    return code == DOSERR_NO_MORE_FILES || code == DOSERR_FILE_NOT_FOUND ||
                   code == DOSERR_PATH_NOT_FOUND
               ? 0
               : -1;
}

// Before anything changes: the pack goes on only where its names are its
// own. Twins (names that differ only in case, on Linux and Windows; DOS
// has none) would make the rename after the delete fail, and a pack of the
// other twin would then delete the kept copy; a file whose copy has this
// file's copy's name would have its copy taken for this one's. 0, or -1
// (said on stderr).
int16_t check_names_alone(const char *target, const char *name, const char *copy) {
    const char *copy_name = copy + dos_path_directory_length(copy);
    NameCensus census;
    RunFailure failure;
    if (take_census(target, name, copy_name, &census, &failure) < 0) {
        report_failure("look for", target, failure);
        return -1;
    }
    const char *advice = report_advice(failure_of(DOSERR_ACCESS_DENIED));
    if (HOST_NAMES_MAY_DIFFER_IN_CASE && census.fido > 1) {
        report_line("cannot pack %s: its directory holds %u entries named %s, whose names differ "
                    "only in case; keep one%s",
                    target, static_cast<unsigned>(census.fido), name, advice);
        return -1;
    }
    if (HOST_NAMES_MAY_DIFFER_IN_CASE && census.copy > 1) {
        report_line("cannot pack %s: its directory holds %u entries named %s, its packed copy's "
                    "name, whose names differ only in case; remove them%s",
                    target, static_cast<unsigned>(census.copy), copy_name, advice);
        return -1;
    }
    if (census.other[0]) {
        report_line("cannot pack %s: %s beside it has the same packed copy, %s; rename one of "
                    "them%s",
                    target, census.other, copy_name, advice);
        return -1;
    }
    return 0;
}

} // namespace

int16_t settle_packed_copy(const char *target, bool target_held) {
    if (names_a_side_file(target)) {
        report_line("cannot pack %s: an extension beginning with $ or ~ is kept for the packed "
                    "copy and the previous file of a Fido file%s",
                    target, report_advice(failure_of(DOSERR_ACCESS_DENIED)));
        return -1;
    }
    // Checked first, so that the line names the path the user wrote, not the
    // copy's; and some DOS versions answer a search on a drive that does not
    // exist with "path not found", which would pass for a missing Fido file.
    if (!drive_exists(target)) {
        report_failure("look for", target, failure_of(DOSERR_INVALID_DRIVE));
        return -1;
    }
    // A path that ends in no file name ("C:\KST\") has no copy; the look
    // for the Fido file says what it names.
    char name[DOS_NAME_MAX + 1];
    if (fido_last_name(target, name) < 0) return 0;
    char copy[FILE_PATH_ROOM];
    if (packed_copy_path(target, copy) < 0) {
        report_failure("place a packed copy beside", target, failure_of(DOSERR_PATH_NOT_FOUND));
        return -1;
    }
    if (check_names_alone(target, name, copy) < 0) return -1;
    RunFailure failure;
    int16_t copy_present = entry_present(copy, &failure);
    if (copy_present < 0) {
        report_failure("look for", copy, failure);
        return -1;
    }
    if (copy_present == 0) return target_held ? 0 : name_old_copy(target);

    int16_t target_present = entry_present(target, &failure);
    if (target_present < 0) {
        report_failure("look for", target, failure);
        return -1;
    }
    if (target_present == 0) return recover_copy(copy, target);

    // Beside an existing file the copy is unfinished; while another pack
    // holds it open it cannot be deleted, and that pack must be left alone.
    // Unless this pack holds the Fido file open, another may delete it at
    // any instant and let go of its copy, complete by then: the last one.
    // Left alone, the copy is deleted later by the pack, holding the Fido
    // file, or the pack fails for itself.
    if (!target_held) return 0;
    // Only a file is deleted: a directory or other node at the copy's name
    // is no copy of a pack, and is named for what it is.
    CopyLook look;
    if (look_at_copy(copy, &look) < 0) {
        if (look.failure.code == DOSERR_SHARING_VIOLATION)
            report_copy_in_use(copy);
        else
            report_failure("delete the unfinished copy", copy, look.failure);
        return -1;
    }
    if (look.directory) {
        report_line("cannot delete the unfinished copy %s: access denied (a directory)%s", copy,
                    report_advice(failure_of(DOSERR_ACCESS_DENIED)));
        return -1;
    }
    if (file_delete(copy, &failure) < 0) {
        if (failure.code == DOSERR_SHARING_VIOLATION)
            report_copy_in_use(copy);
        else
            report_failure("delete the unfinished copy", copy, failure);
        return -1;
    }
    return 0;
}
