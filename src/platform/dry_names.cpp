// SPDX-License-Identifier: MIT
// The dry run's calls by name: find first, delete, rename, attributes and
// the copy of permissions (dry_tables.h has the tables). Each asks DOS's
// rules of the entry the run sees, its own or the disk's, then the disk
// whether it would let the change be made.
#include <cstdint>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos_names.h"
#include "platform/dos_rules.h"
#include "platform/dry_overlay.h"
#include "platform/dry_tables.h"

using namespace overlay;

int16_t dry_find_first(const char *path, uint16_t attribute_mask) {
    char key[DISK_KEY_MAX];
    uint16_t error = disk_search_key(path, key);
    if (error) return fail(error);
    DosExtendedError before;
    dos_get_extended_error(&before);
    char disk_name[DISK_NAME_MAX + 1] = "";
    bool disk_found = disk_find_first(path, attribute_mask, hidden_by_overlay, disk_name) == 0;
    DosExtendedError disk_answer;
    dos_get_extended_error(&disk_answer);
    if (!disk_found && disk_answer.code != DOSERR_NO_MORE_FILES) return -1;

    // The run's own files of the directory have their say: of all matches,
    // the one spelt exactly as asked comes first, else the first in byte
    // order, as the disk's own choice is made.
    const char *wanted = key + directory_length(key);
    bool exact_wanted = !strpbrk(wanted, "?*");
    char pattern[11];
    dos_name_fields(wanted, true, pattern);
    bool exact = disk_found && exact_wanted && strcmp(disk_name, wanted) == 0;
    int chosen = -1;
    const char *best = disk_found ? disk_name : nullptr;
    size_t length = directory_length(key);
    for (int i = 0; i < OVERLAY_NODES && !exact; ++i) {
        const Node &n = dry->nodes[i];
        if (n.state != NODE_FILE || !n.named || directory_length(n.key) != length ||
            strncmp(n.key, key, length) != 0)
            continue;
        const char *name = n.key + length;
        char fields[11];
        if (!dos_name_fields(name, false, fields) || !dos_fields_match(pattern, fields)) continue;
        uint8_t hiding = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
        if (n.attributes & ~attribute_mask & hiding) continue;
        bool is_exact = exact_wanted && strcmp(name, wanted) == 0;
        if (best && !is_exact && strcmp(name, best) > 0) continue;
        chosen = i;
        best = name;
        exact = is_exact;
    }
    if (chosen < 0) {
        if (!disk_found) return fail(DOSERR_NO_MORE_FILES);
        return 0;
    }
    disk_set_error(&before); // the disk's miss is no failure of this call
    const Node &n = dry->nodes[chosen];
    uint8_t *record = disk_dta();
    if (!record) return 0;
    memset(record, 0, DOS_FIND_RECORD_SIZE);
    record[21] = n.attributes;
    const uint8_t stamp[] = {
        static_cast<uint8_t>(n.time),       static_cast<uint8_t>(n.time >> 8),
        static_cast<uint8_t>(n.date),       static_cast<uint8_t>(n.date >> 8),
        static_cast<uint8_t>(n.size),       static_cast<uint8_t>(n.size >> 8),
        static_cast<uint8_t>(n.size >> 16), static_cast<uint8_t>(n.size >> 24),
    };
    memcpy(record + 22, stamp, sizeof stamp);
    char fields[11];
    dos_name_fields(n.key + length, false, fields);
    dos_fields_name(fields, reinterpret_cast<char *>(record + 30));
    return 0;
}

int16_t dry_find_next(void) {
    // The disk's search goes on, the names the run removed or renamed
    // hidden; the run's own new files are not listed (dos_find_next).
    char disk_name[DISK_NAME_MAX + 1];
    return disk_find_next(hidden_by_overlay, disk_name);
}

int16_t dry_delete(const char *path) {
    char key[DISK_KEY_MAX];
    int node = -1;
    if (!look_up(path, key, &node)) return -1;
    uint16_t attributes = 0;
    bool on_disk = disk_has(path, &attributes);
    uint16_t error = 0;
    if (node >= 0) {
        if (dry->nodes[node].state == NODE_GONE) return fail(DOSERR_FILE_NOT_FOUND);
        error = dos_rule_delete(dry->nodes[node].attributes);
        if (error) return fail(error);
        error = sharing_allows_change(path, node, on_disk);
    } else {
        if (!on_disk) return disk_get_attributes(path, &attributes); // the disk's answer
        error = dos_rule_delete(attributes);
        if (error) return fail(error);
        error = sharing_allows_change(path, find_disk(key), true);
    }
    if (!error) error = disk_may_delete(path);
    if (error) return fail(error);
    close_own_opens(node >= 0 ? node : find_disk(key));
    if (!on_disk) {
        unname(node);
        return 0;
    }
    return mark_gone(key) ? 0 : fail(DOSERR_INSUFFICIENT_MEMORY);
}

int16_t dry_rename(const char *from, const char *to) {
    char from_key[DISK_KEY_MAX], to_key[DISK_KEY_MAX];
    int source = -1, target = -1;
    if (!look_up(from, from_key, &source)) return -1;
    uint16_t attributes = 0;
    bool source_on_disk = disk_has(from, &attributes);
    if (source >= 0 && dry->nodes[source].state == NODE_GONE) return fail(DOSERR_FILE_NOT_FOUND);
    if (source < 0 && !source_on_disk) return disk_get_attributes(from, &attributes);
    if (!look_up(to, to_key, &target)) return -1;
    if (!disk_same_drive(from, to)) return fail(DOSERR_NOT_SAME_DEVICE);
    uint16_t ignored;
    bool target_exists =
        target >= 0 ? dry->nodes[target].state == NODE_FILE : disk_has(to, &ignored);
    if (source >= 0) attributes = dry->nodes[source].attributes;
    uint16_t error = dos_rule_rename(attributes, target_exists);
    // A directory is refused too, as the overlay keeps files only and the
    // program renames none.
    if (!error && (attributes & DOS_ATTR_DIRECTORY)) error = DOSERR_ACCESS_DENIED;
    if (error) return fail(error);
    error = sharing_allows_change(from, source >= 0 ? source : find_disk(from_key), source_on_disk);
    if (!error) error = disk_may_rename(from, to, source < 0);
    if (error) return fail(error);
    close_own_opens(source >= 0 ? source : find_disk(from_key));

    if (source < 0) {
        source = overlay_copy_of(from, from_key);
        if (source < 0) return -1;
    }
    // Where the disk keeps the old name, a removal mark hides it; it is had
    // before anything changes.
    if (source_on_disk) {
        int mark = new_node(from_key, NODE_GONE);
        if (mark < 0) return fail(DOSERR_INSUFFICIENT_MEMORY);
        dry->nodes[source].named = false;
    }
    if (target >= 0) free_node(target); // a removal mark gives way
    strcpy(dry->nodes[source].key, to_key);
    dry->nodes[source].named = true;
    return 0;
}

int16_t dry_get_attributes(const char *path, uint16_t *attributes) {
    char key[DISK_KEY_MAX];
    int node = -1;
    if (!look_up(path, key, &node)) return -1;
    if (node < 0) return disk_get_attributes(path, attributes);
    if (dry->nodes[node].state == NODE_GONE) return fail(DOSERR_FILE_NOT_FOUND);
    *attributes = dry->nodes[node].attributes;
    return 0;
}

int16_t dry_copy_permissions(const char *from, int16_t) {
    char key[DISK_KEY_MAX];
    int node = -1;
    if (!look_up(from, key, &node)) return -1;
    if (node >= 0 && dry->nodes[node].state == NODE_GONE) return fail(DOSERR_FILE_NOT_FOUND);
    // The run's files have no owner in the overlay: what is asked is
    // whether the disk would let a file of the run, beside a disk file
    // from, take its permissions; a from the run made or moved has none
    // of its own to give. Nothing on the disk is changed.
    if (node >= 0 && dry->nodes[node].state == NODE_FILE) return 0;
    uint16_t error = disk_may_copy_permissions(from);
    return error ? fail(error) : 0;
}

int16_t dry_set_attributes(const char *path, uint16_t attributes) {
    char key[DISK_KEY_MAX];
    int node = -1;
    if (!look_up(path, key, &node)) return -1;
    if (node >= 0 && dry->nodes[node].state == NODE_GONE) return fail(DOSERR_FILE_NOT_FOUND);
    uint16_t now = 0;
    bool on_disk = disk_has(path, &now);
    if (node < 0 && !on_disk) return disk_get_attributes(path, &now);
    uint16_t error = dos_rule_set_attributes(attributes);
    if (error) return fail(error, DOS_LOCUS_REQUEST);
    error = sharing_allows_change(path, node >= 0 ? node : find_disk(key), on_disk);
    if (!error && on_disk) error = disk_may_set_attributes(path, attributes);
    if (error) return fail(error);
    close_own_opens(node >= 0 ? node : find_disk(key));
    if (node < 0) {
        // A directory keeps its attributes: the overlay holds files only.
        if (now & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) return 0;
        node = overlay_copy_of(path, key);
        if (node < 0) return -1;
    }
    dry->nodes[node].attributes = static_cast<uint8_t>(attributes);
    return 0;
}
