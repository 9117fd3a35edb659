// SPDX-License-Identifier: MIT
// The dry run: every DOS file service answers as it would on the disk, but
// the disk is only read. What the run creates, writes, deletes, renames or
// gives new attributes or dates lives in an overlay in memory, keyed by the
// one spelling the disk gives every name of an entry (disk_key); the
// services look there before the disk, so the run sees its own changes.
//
// An overlay entry is a file, with its data in blocks of the platform's
// block store, or a removal mark that hides the disk's entry of its name. A
// disk file the run opens is opened for reading only, with the sharing mode
// asked for, so other programs' modes still apply to the run and the run's
// to them; it is taken into the overlay at its first change, with every
// handle open on it. Each handle the program gets is a handle of the disk
// services (the disk file's, or a NUL device standing for an overlay file),
// so handle numbers and their limit stay those of a real run.
//
// Before each create, delete, rename or attribute change the disk is asked
// whether it would allow it, so a dry run fails where the real one would;
// what DOS refuses is dos_rules.h's, for the run's own files as for the
// disk's. This part keeps the tables: nodes, their data, names and handles.
#include "platform/dry_tables.h"

#include <cstdint>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos_error_table.h"
#include "platform/dos_rules.h"
#include "platform/dos_system.h"
#include "platform/dry_overlay.h"

namespace overlay {

Tables *dry;

namespace {

// Reads the disk file open as handle into node's blocks, and its date. The
// handle's position is left where it was. False, with the error recorded,
// when the disk fails a read or memory runs out.
bool copy_in(Node *node, int16_t handle) {
    int32_t saved = disk_seek(handle, 0, DOS_SEEK_CUR);
    if (saved < 0 || disk_seek(handle, 0, DOS_SEEK_SET) != 0) return false;
    uint8_t buffer[512];
    uint32_t at = 0;
    int32_t n;
    while ((n = disk_read(handle, buffer, sizeof buffer)) > 0) {
        if (move_data(node, at, buffer, static_cast<uint16_t>(n), true) != n) {
            n = fail(DOSERR_INSUFFICIENT_MEMORY);
            break;
        }
        at += static_cast<uint32_t>(n);
    }
    node->size = at;
    disk_get_file_time(handle, &node->time, &node->date);
    disk_seek(handle, saved, DOS_SEEK_SET);
    return n == 0;
}

} // namespace

// --- errors ---

// A failure of the run's own making, with the answer DOS gives for the code.
int16_t fail(uint16_t code, uint8_t locus) {
    DosExtendedError answer = dos_error_answer(code);
    if (locus) answer.locus = locus;
    disk_set_error(&answer);
    return -1;
}

// --- the data of overlay files ---

void free_blocks(Node *node, uint32_t from_size) {
    for (uint32_t b = (from_size + OVERLAY_BLOCK_SIZE - 1) / OVERLAY_BLOCK_SIZE;
         b < OVERLAY_FILE_BLOCKS; ++b) {
        store_release(node->blocks[b]);
        node->blocks[b] = 0;
    }
}

// Copies up to count bytes at position between the node's blocks and
// buffer; writing takes blocks as needed. The bytes moved: fewer than count
// when a write finds the store full.
uint16_t move_data(Node *node, uint32_t position, uint8_t *buffer, uint16_t count, bool writing) {
    uint16_t done = 0;
    while (done < count) {
        uint32_t b = position / OVERLAY_BLOCK_SIZE;
        uint16_t offset = static_cast<uint16_t>(position % OVERLAY_BLOCK_SIZE);
        uint16_t n = static_cast<uint16_t>(OVERLAY_BLOCK_SIZE - offset);
        if (n > count - done) n = static_cast<uint16_t>(count - done);
        if (b >= OVERLAY_FILE_BLOCKS) break;
        if (writing) {
            if (!node->blocks[b]) node->blocks[b] = store_alloc();
            if (!node->blocks[b] || !store_write(node->blocks[b], offset, buffer + done, n)) break;
        } else if (node->blocks[b]) {
            store_read(node->blocks[b], offset, buffer + done, n);
        } else {
            memset(buffer + done, 0, n);
        }
        done = static_cast<uint16_t>(done + n);
        position += n;
    }
    return done;
}

// --- names and nodes ---

// The named file or removal mark of key, or -1.
int find_named(const char *key) {
    for (int i = 0; i < OVERLAY_NODES; ++i) {
        const Node &n = dry->nodes[i];
        if ((n.state == NODE_FILE || n.state == NODE_GONE) && n.named && strcmp(n.key, key) == 0)
            return i;
    }
    return -1;
}

// The node of the disk file key that the run has open unchanged, or -1.
int find_disk(const char *key) {
    for (int i = 0; i < OVERLAY_NODES; ++i)
        if (dry->nodes[i].state == NODE_DISK && strcmp(dry->nodes[i].key, key) == 0) return i;
    return -1;
}

bool hidden_by_overlay(const char *key) {
    return find_named(key) >= 0;
}

void free_node(int i) {
    free_blocks(&dry->nodes[i], 0);
    memset(&dry->nodes[i], 0, sizeof dry->nodes[i]);
}

// A fresh node; -1 when the table is full.
int new_node(const char *key, uint8_t state) {
    for (int i = 0; i < OVERLAY_NODES; ++i) {
        if (dry->nodes[i].state != NODE_FREE) continue;
        Node *node = &dry->nodes[i];
        memset(node, 0, sizeof *node);
        node->state = state;
        node->named = state != NODE_DISK;
        strcpy(node->key, key);
        return i;
    }
    return -1;
}

// Takes a file of the overlay out of the namespace; its handles keep it.
void unname(int i) {
    if (dry->nodes[i].opens > 0)
        dry->nodes[i].named = false;
    else
        free_node(i);
}

// Hides the disk's entry of key. False when the table is full.
bool mark_gone(const char *key) {
    int old = find_named(key);
    if (old >= 0 && dry->nodes[old].state == NODE_GONE) return true;
    if (new_node(key, NODE_GONE) < 0) return false;
    if (old >= 0) unname(old);
    return true;
}

// The directory part of a key, with its separator: its length.
size_t directory_length(const char *key) {
    const char *last = strrchr(key, DISK_KEY_SEPARATOR);
    return last ? static_cast<size_t>(last - key + 1) : 0;
}

// --- handles ---

OpenFile *open_file_of(int16_t handle) {
    if (!dry || handle < 0 || handle >= DOS_MAX_HANDLES || dry->open_file_of[handle] < 0)
        return nullptr;
    return &dry->open_files[dry->open_file_of[handle]];
}

// Whether the run's own opens of the node refuse a new open with mode.
bool own_opens_refuse(int node, uint8_t mode) {
    bool read_only = dry->nodes[node].attributes & DOS_ATTR_READONLY;
    for (const OpenFile &other : dry->open_files)
        if (other.node == node && dos_share_conflict(mode, other.mode, read_only)) return true;
    return false;
}

// True when a handle of the run holds the node in a sharing mode, which, as
// on DOS, bars its delete, rename and attribute change.
bool held_in_sharing_mode(int node) {
    if (node < 0) return false;
    for (const OpenFile &f : dry->open_files)
        if (f.node == node && dos_share_bars_change(f.mode)) return true;
    return false;
}

// Registers handle (a handle of the disk services) as an open of node.
int16_t attach(int16_t handle, int node, uint8_t mode) {
    for (int i = 0; i < DOS_MAX_HANDLES; ++i) {
        OpenFile *f = &dry->open_files[i];
        if (f->node >= 0) continue;
        *f = OpenFile{static_cast<int8_t>(node), 1, mode, 0};
        dry->nodes[node].opens++;
        dry->open_file_of[handle] = static_cast<int8_t>(i);
        return handle;
    }
    disk_close(handle);
    return fail(DOSERR_TOO_MANY_OPEN_FILES);
}

// Brings the unchanged disk file of node into the overlay before its first
// change, through handle, one of its handles; every handle on it follows. It
// takes the name unless the run has given the name to another entry since.
// False, with the error recorded, when it cannot.
bool take_from_disk(int node, int16_t handle) {
    Node *n = &dry->nodes[node];
    if (n->state != NODE_DISK) return true;
    if (!copy_in(n, handle)) {
        free_blocks(n, 0);
        n->size = 0;
        return false;
    }
    n->named = find_named(n->key) < 0;
    n->state = NODE_FILE;
    for (int16_t h = 0; h < DOS_MAX_HANDLES; ++h) {
        OpenFile *other = open_file_of(h);
        if (other && other->node == node)
            other->position = static_cast<uint32_t>(disk_seek(h, 0, DOS_SEEK_CUR));
    }
    return true;
}

// The disk file at path (key) as a file of the overlay: the one the run has
// open, taken in, or a fresh copy. The node, or -1 (the error recorded).
int overlay_copy_of(const char *path, const char *key) {
    int node = find_disk(key);
    if (node >= 0) {
        for (int16_t h = 0; h < DOS_MAX_HANDLES; ++h) {
            OpenFile *f = open_file_of(h);
            if (f && f->node == node) return take_from_disk(node, h) ? node : -1;
        }
    }
    uint16_t attributes = 0;
    if (!disk_has(path, &attributes)) return disk_get_attributes(path, &attributes);
    int16_t handle = disk_open_unchanged(path, COPY_MODE);
    if (handle < 0) return -1;
    node = new_node(key, NODE_FILE);
    if (node < 0) {
        disk_close(handle);
        return fail(DOSERR_INSUFFICIENT_MEMORY);
    }
    bool copied = copy_in(&dry->nodes[node], handle);
    disk_close(handle); // succeeds, so a failed copy's answer stays
    if (!copied) {
        free_node(node);
        return -1;
    }
    dry->nodes[node].attributes = static_cast<uint8_t>(attributes & DOS_SETTABLE_ATTRIBUTES);
    return node;
}

// Dates the node now, packed as DOS packs a file's date and time.
void stamp_now(Node *node) {
    DosDate date;
    DosTime time;
    dos_get_date(&date);
    dos_get_time(&time);
    node->date = static_cast<uint16_t>((date.year - 1980) << 9 | date.month << 5 | date.day);
    node->time = static_cast<uint16_t>(time.hour << 11 | time.minute << 5 | time.second / 2);
}

// The key of path and its node (a named file or removal, or -1); false,
// with the error recorded, when the disk cannot name path.
bool look_up(const char *path, char *key, int *node) {
    uint16_t error = disk_key(path, key);
    if (error) return fail(error), false;
    *node = find_named(key);
    return true;
}

// Whether an entry that the disk has at path, open in the run as node (or
// -1), may be deleted, renamed or re-attributed as far as sharing goes.
uint16_t sharing_allows_change(const char *path, int node, bool on_disk) {
    if (held_in_sharing_mode(node)) return DOSERR_SHARING_VIOLATION;
    return on_disk ? disk_sharing_allows_change(path) : 0;
}

// What SHARE does before a change by name that it allows: the run's own
// handles on the file, which are all in compatibility mode then, are closed
// first and answer invalid handle from then on.
void close_own_opens(int node) {
    if (node < 0) return;
    for (int16_t h = 0; h < DOS_MAX_HANDLES; ++h) {
        OpenFile *f = open_file_of(h);
        if (f && f->node == node) dry_close(h);
    }
}

} // namespace overlay

using namespace overlay;

bool dry_run_on(void) {
    return dry != nullptr;
}

int16_t dos_set_dry_run(bool on) {
    if (on) {
        if (dry) return 0;
        dry = static_cast<Tables *>(overlay_memory_alloc(sizeof(Tables)));
        if (!dry) return -1;
        store_open();
        for (OpenFile &f : dry->open_files)
            f.node = -1;
        memset(dry->open_file_of, -1, sizeof dry->open_file_of);
        return 0;
    }
    if (dry) {
        for (int i = 0; i < OVERLAY_NODES; ++i)
            free_node(i);
        overlay_memory_release(dry);
        dry = nullptr;
        store_close();
    }
    return 0;
}
