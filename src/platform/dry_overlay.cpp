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
// whether it would allow it, so a dry run fails where the real one would.
// DOS's sharing rules hold among the run's own handles on overlay files.
#include "platform/dry_overlay.h"

#include <cstdint>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos_error_table.h"
#include "platform/dos_names.h"
#include "platform/dos_system.h"

namespace {

constexpr uint16_t DOSERR_INVALID_FUNCTION = 1;
constexpr uint8_t SETTABLE_BITS =
    DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;
constexpr uint8_t ACCESS_BITS = 0x07;
constexpr uint8_t SHARING_BITS = 0x70;
constexpr uint8_t CREATE_MODE = 0x02; // read and write, compatibility mode
constexpr uint8_t COPY_MODE = 0x40;   // read, deny none

enum : uint8_t {
    NODE_FREE,
    NODE_DISK, // a disk file open in the run, not changed yet
    NODE_FILE, // a file of the overlay
    NODE_GONE, // the disk's entry of this name is deleted
};

struct Node {
    uint8_t state;
    bool named;     // NODE_FILE and NODE_GONE: the key is in the namespace
    uint16_t opens; // open files on it
    uint8_t attributes;
    uint16_t time, date;
    uint32_t size;
    uint16_t blocks[OVERLAY_FILE_BLOCKS]; // 0: not yet written, reads as zeros
    char key[DISK_KEY_MAX];
};

struct OpenFile {
    int8_t node;       // -1: a free slot
    uint8_t handles;   // handles on it (a duplicate shares the position)
    uint8_t mode;      // the DOS open mode
    uint32_t position; // of an overlay file; a disk file's is the disk's own
};

struct Tables {
    Node nodes[OVERLAY_NODES];
    OpenFile open_files[DOS_MAX_HANDLES];
    int8_t open_file_of[DOS_MAX_HANDLES]; // per handle; -1: not opened in the run
};

Tables *dry;

// --- errors ---

// A failure of the run's own making, with the answer DOS gives for the code.
int16_t fail(uint16_t code, uint8_t locus = 0) {
    DosExtendedError answer = dos_error_answer(code);
    if (locus) answer.locus = locus;
    disk_set_error(&answer);
    return -1;
}

// The attributes of the disk's entry at path, if it has one; a probe that
// finds nothing leaves the extended error as it was.
bool disk_has(const char *path, uint16_t *attributes) {
    DosExtendedError saved;
    dos_get_extended_error(&saved);
    if (disk_get_attributes(path, attributes) == 0) return true;
    disk_set_error(&saved);
    return false;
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

bool mode_reads(uint8_t mode) {
    return (mode & ACCESS_BITS) != 1;
}
bool mode_writes(uint8_t mode) {
    return (mode & ACCESS_BITS) != 0;
}

// What an open denies to others (bit 0 reading, bit 1 writing):
// compatibility mode counts as deny all, or as deny write for a read-only
// open of a read-only file, as SHARE counts it.
uint8_t denied_by(uint8_t mode, bool read_only_file) {
    switch ((mode & SHARING_BITS) >> 4) {
    case 0:
        return read_only_file && !mode_writes(mode) ? 2 : 3;
    case 1:
        return 3;
    case 2:
        return 2;
    case 3:
        return 1;
    default:
        return 0;
    }
}

uint8_t access_of(uint8_t mode) {
    return static_cast<uint8_t>((mode_reads(mode) ? 1 : 0) | (mode_writes(mode) ? 2 : 0));
}

// Whether the run's own opens of the node refuse a new open with mode.
bool own_opens_refuse(int node, uint8_t mode) {
    bool read_only = dry->nodes[node].attributes & DOS_ATTR_READONLY;
    for (const OpenFile &other : dry->open_files) {
        if (other.node != node) continue;
        if (((mode | other.mode) & SHARING_BITS) == 0) continue; // compatibility with compatibility
        if ((access_of(mode) & denied_by(other.mode, read_only)) ||
            (access_of(other.mode) & denied_by(mode, read_only)))
            return true;
    }
    return false;
}

// True when a handle of the run holds the node in a sharing mode, which, as
// on DOS, bars its delete, rename and attribute change.
bool held_in_sharing_mode(int node) {
    if (node < 0) return false;
    for (const OpenFile &f : dry->open_files)
        if (f.node == node && (f.mode & SHARING_BITS) != 0) return true;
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
    dry->nodes[node].attributes = static_cast<uint8_t>(attributes & SETTABLE_BITS);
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

// Create, and create new when exclusive: the handle, or -1.
int16_t create_file(const char *path, uint16_t attribute, bool exclusive) {
    // A volume label or a directory is not made through this service.
    if (attribute & ~SETTABLE_BITS) return fail(DOSERR_ACCESS_DENIED);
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
        if (dry->nodes[node].attributes & DOS_ATTR_READONLY)
            error = DOSERR_ACCESS_DENIED;
        else if (own_opens_refuse(node, CREATE_MODE))
            error = DOSERR_SHARING_VIOLATION;
    } else if (!error && on_disk) {
        if (attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_READONLY)) error = DOSERR_ACCESS_DENIED;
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
    dry->nodes[node].attributes = static_cast<uint8_t>(attribute);
    stamp_now(&dry->nodes[node]);
    return attach(handle, node, CREATE_MODE);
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

} // namespace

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

int16_t dry_create(const char *path, uint16_t attribute) {
    return create_file(path, attribute, false);
}

int16_t dry_create_new(const char *path, uint16_t attribute) {
    return create_file(path, attribute, true);
}

int16_t dry_open(const char *path, uint8_t mode) {
    if ((mode & ACCESS_BITS) > 2 || ((mode & SHARING_BITS) >> 4) > 4)
        return fail(DOSERR_INVALID_ACCESS);
    int16_t handle = disk_placeholder(); // first, as the real open takes a handle first
    if (handle < 0) return -1;
    char key[DISK_KEY_MAX];
    int node = -1;
    if (!look_up(path, key, &node)) {
        disk_close(handle); // succeeds, so the answer stays
        return -1;
    }
    if (node >= 0) {
        uint16_t error = 0;
        if (dry->nodes[node].state == NODE_GONE)
            error = DOSERR_FILE_NOT_FOUND;
        else if (mode_writes(mode) && (dry->nodes[node].attributes & DOS_ATTR_READONLY))
            error = DOSERR_ACCESS_DENIED;
        else if (own_opens_refuse(node, mode))
            error = DOSERR_SHARING_VIOLATION;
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
        dry->nodes[node].attributes = static_cast<uint8_t>(attributes & SETTABLE_BITS);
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
    if (!mode_reads(f->mode)) return fail(DOSERR_ACCESS_DENIED);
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
    if (!mode_writes(f->mode)) return fail(DOSERR_ACCESS_DENIED);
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

int16_t dry_set_file_time(int16_t handle, uint16_t time, uint16_t date) {
    OpenFile *f = open_file_of(handle);
    if (!f) return disk_set_file_time(handle, time, date);
    if (!take_from_disk(f->node, handle)) return -1;
    dry->nodes[f->node].time = time;
    dry->nodes[f->node].date = date;
    return 0;
}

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

int16_t dry_delete(const char *path) {
    char key[DISK_KEY_MAX];
    int node = -1;
    if (!look_up(path, key, &node)) return -1;
    uint16_t attributes = 0;
    bool on_disk = disk_has(path, &attributes);
    uint16_t error = 0;
    if (node >= 0) {
        if (dry->nodes[node].state == NODE_GONE) return fail(DOSERR_FILE_NOT_FOUND);
        if (dry->nodes[node].attributes & DOS_ATTR_READONLY) return fail(DOSERR_ACCESS_DENIED);
        error = sharing_allows_change(path, node, on_disk);
    } else {
        if (!on_disk) return disk_get_attributes(path, &attributes); // the disk's answer
        // Directories go through their own service: no file of the name.
        if (attributes & DOS_ATTR_DIRECTORY) return fail(DOSERR_FILE_NOT_FOUND);
        if (attributes & (DOS_ATTR_READONLY | DOS_ATTR_VOLUME)) return fail(DOSERR_ACCESS_DENIED);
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
    // Never over an existing entry, never a read-only file; directories are
    // refused too, as the overlay keeps files only and the program renames
    // none.
    if (target_exists) return fail(DOSERR_ACCESS_DENIED);
    if (source >= 0) attributes = dry->nodes[source].attributes;
    if (attributes & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME))
        return fail(DOSERR_ACCESS_DENIED);
    uint16_t error =
        sharing_allows_change(from, source >= 0 ? source : find_disk(from_key), source_on_disk);
    if (!error) error = disk_may_rename(from, to);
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
    // Only read-only, hidden, system and archive can be set; DOS names the
    // caller's request (locus 1), not the disk, for any other bit.
    if (attributes & ~SETTABLE_BITS) return fail(DOSERR_ACCESS_DENIED, 1);
    uint16_t error = sharing_allows_change(path, node >= 0 ? node : find_disk(key), on_disk);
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
