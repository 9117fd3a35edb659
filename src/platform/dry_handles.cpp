// SPDX-License-Identifier: MIT
// The dry run's calls through handles: create, open, close, read, write,
// seek, duplicate, commit and the file's date (dry_tables.h has the
// tables). A disk file is read through its handle until its first change
// takes it into the overlay.
#include <cstdint>
#include <cstring>

#include "host_traits.h" // this build's host: HOST_MARKS_MADE_FILES_ARCHIVE
#include "platform/disk.h"
#include "platform/dos_rules.h"
#include "platform/dry_overlay.h"
#include "platform/dry_tables.h"

using namespace overlay;

namespace {

// Create, and create new when exclusive: the handle, or -1.
int16_t create_file(const char *path, uint16_t attribute, bool exclusive) {
    uint16_t refused = dos_rule_create_attribute(attribute);
    if (refused) return fail(refused);
    int16_t handle = disk_placeholder(); // first, as the real create takes a handle first
    if (handle < 0) return -1;
    char key[DISK_KEY_MAX];
    uint16_t error = disk_key(path, key);
    int node = error ? -1 : find_named(key);
    uint16_t attributes = 0;
    bool on_disk = !error && node < 0 && disk_has(path, &attributes);
    bool exists = on_disk || (node >= 0 && dry->nodes[node].state == NODE_FILE);
    if (!error && exclusive && exists) error = DOSERR_FILE_EXISTS;
    if (!error && node >= 0 && dry->nodes[node].state == NODE_FILE) {
        error = dos_rule_create_over(dry->nodes[node].attributes);
        if (!error && own_opens_refuse(node, DOS_CREATE_MODE)) error = DOSERR_SHARING_VIOLATION;
    } else if (!error && on_disk) {
        error = dos_rule_create_over(attributes);
    } else if (!error) {
        error = disk_may_create(path);
    }
    if (error) {
        disk_close(handle);
        return fail(error);
    }
    if (on_disk) {
        // The disk file's own checks (sharing, permission), on the handle
        // the placeholder kept free.
        disk_close(handle);
        handle = disk_create_unchanged(path);
        if (handle < 0) return -1;
    }
    if (node >= 0 && dry->nodes[node].state == NODE_FILE) {
        free_blocks(&dry->nodes[node], 0);
        dry->nodes[node].size = 0;
    } else {
        if (node >= 0) free_node(node); // a removal mark gives way
        node = new_node(key, NODE_FILE);
        if (node < 0) {
            disk_close(handle);
            return fail(DOSERR_INSUFFICIENT_MEMORY);
        }
    }
    // The attributes the host gives the file it makes, so that what the run
    // leaves reads alike through the overlay and on the disk.
    if (HOST_MARKS_MADE_FILES_ARCHIVE) attribute |= DOS_ATTR_ARCHIVE;
    dry->nodes[node].attributes = static_cast<uint8_t>(attribute);
    stamp_now(&dry->nodes[node]);
    return attach(handle, node, DOS_CREATE_MODE);
}

} // namespace

int16_t dry_create(const char *path, uint16_t attribute) {
    return create_file(path, attribute, false);
}

int16_t dry_create_new(const char *path, uint16_t attribute) {
    return create_file(path, attribute, true);
}

int16_t dry_open(const char *path, uint8_t mode) {
    uint16_t refused = dos_rule_open_mode(mode);
    if (refused) return fail(refused);
    int16_t handle = disk_placeholder(); // first, as the real open takes a handle first
    if (handle < 0) return -1;
    char key[DISK_KEY_MAX];
    int node = -1;
    if (!look_up(path, key, &node)) {
        disk_close(handle); // succeeds, so the answer stays
        return -1;
    }
    if (node >= 0) {
        uint16_t error = dry->nodes[node].state == NODE_GONE
                             ? uint16_t(DOSERR_FILE_NOT_FOUND)
                             : dos_rule_open_existing(dry->nodes[node].attributes, mode);
        if (!error && own_opens_refuse(node, mode)) error = DOSERR_SHARING_VIOLATION;
        if (error) {
            disk_close(handle);
            return fail(error);
        }
        return attach(handle, node, mode);
    }
    disk_close(handle);
    handle = disk_open_unchanged(path, mode);
    if (handle < 0) return -1;
    node = find_disk(key);
    if (node < 0) {
        uint16_t attributes = 0;
        disk_has(path, &attributes);
        node = new_node(key, NODE_DISK);
        if (node < 0) {
            disk_close(handle);
            return fail(DOSERR_INSUFFICIENT_MEMORY);
        }
        dry->nodes[node].attributes = static_cast<uint8_t>(attributes & DOS_SETTABLE_ATTRIBUTES);
    }
    return attach(handle, node, mode);
}

int16_t dry_close(int16_t handle) {
    OpenFile *f = open_file_of(handle);
    int16_t result = disk_close(handle);
    if (!f) return result;
    dry->open_file_of[handle] = -1;
    if (--f->handles > 0) return result;
    Node *node = &dry->nodes[f->node];
    if (--node->opens == 0 && (node->state == NODE_DISK || !node->named)) free_node(f->node);
    f->node = -1;
    return result;
}

int32_t dry_read(int16_t handle, void *buffer, uint16_t count) {
    OpenFile *f = open_file_of(handle);
    if (!f) return disk_read(handle, buffer, count);
    if (!dos_mode_reads(f->mode)) return fail(DOSERR_ACCESS_DENIED);
    Node *node = &dry->nodes[f->node];
    if (node->state != NODE_FILE) return disk_read(handle, buffer, count);
    uint32_t left = f->position < node->size ? node->size - f->position : 0;
    uint16_t n = left < count ? static_cast<uint16_t>(left) : count;
    move_data(node, f->position, static_cast<uint8_t *>(buffer), n, false);
    f->position += n;
    return n;
}

int32_t dry_write(int16_t handle, const void *buffer, uint16_t count) {
    OpenFile *f = open_file_of(handle);
    if (!f) return disk_write(handle, buffer, count);
    if (!dos_mode_writes(f->mode)) return fail(DOSERR_ACCESS_DENIED);
    uint16_t refused = disk_may_write(handle);
    if (refused) return fail(refused);
    if (!take_from_disk(f->node, handle)) return -1;
    Node *node = &dry->nodes[f->node];
    uint16_t done = 0;
    if (count == 0) { // sets the length to the position
        if (f->position < node->size) free_blocks(node, f->position);
        node->size = f->position;
    } else {
        uint8_t *bytes = static_cast<uint8_t *>(const_cast<void *>(buffer));
        done = move_data(node, f->position, bytes, count, true);
        f->position += done;
        if (f->position > node->size) node->size = f->position;
    }
    stamp_now(node);
    // The store running out is no full disk: the run says what it lacks.
    return done < count ? fail(DOSERR_INSUFFICIENT_MEMORY) : done;
}

int32_t dry_seek(int16_t handle, int32_t offset, uint8_t origin) {
    OpenFile *f = open_file_of(handle);
    if (!f || dry->nodes[f->node].state != NODE_FILE) return disk_seek(handle, offset, origin);
    if (origin > DOS_SEEK_END) return fail(DOSERR_INVALID_FUNCTION);
    int64_t base = origin == DOS_SEEK_SET   ? 0
                   : origin == DOS_SEEK_CUR ? f->position
                                            : dry->nodes[f->node].size;
    // A position before the start, or beyond what the signed answer can
    // tell from a failure, is refused, as the disk services refuse it.
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return fail(DOSERR_INVALID_FUNCTION);
    f->position = static_cast<uint32_t>(target);
    return static_cast<int32_t>(target);
}

int16_t dry_dup(int16_t handle) {
    int16_t second = disk_dup(handle);
    if (second < 0) return -1;
    OpenFile *f = open_file_of(handle);
    if (f) {
        f->handles++;
        dry->open_file_of[second] = dry->open_file_of[handle];
    }
    return second;
}

int16_t dry_commit(int16_t handle) {
    if (open_file_of(handle)) return 0; // nothing of the run goes to the disk
    return disk_commit(handle);
}

int16_t dry_get_file_time(int16_t handle, uint16_t *time, uint16_t *date) {
    OpenFile *f = open_file_of(handle);
    if (!f || dry->nodes[f->node].state != NODE_FILE) return disk_get_file_time(handle, time, date);
    *time = dry->nodes[f->node].time;
    *date = dry->nodes[f->node].date;
    return 0;
}

int16_t dry_file_unchanged(int16_t handle, const char *path, const DosFileMark *mark) {
    OpenFile *f = open_file_of(handle);
    if (f && dry->nodes[f->node].state == NODE_FILE) return DOS_FILE_SAME;
    return disk_file_unchanged(handle, path, mark);
}

int16_t dry_set_file_time(int16_t handle, uint16_t time, uint16_t date) {
    OpenFile *f = open_file_of(handle);
    if (!f) return disk_set_file_time(handle, time, date);
    if (!take_from_disk(f->node, handle)) return -1;
    dry->nodes[f->node].time = time;
    dry->nodes[f->node].date = date;
    return 0;
}
