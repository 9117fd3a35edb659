// The dry run of the DOS build: every file service answers as it otherwise
// would, but the disk is only read. What the run creates, writes, deletes,
// renames or gives new attributes or dates lives in an overlay in memory,
// keyed by the full path DOS makes of a name (INT 21h AH=60h); the services
// look there before the disk, so the run sees its own changes.
//
// An overlay entry is a file, with its data in 16 KiB blocks of the block
// store (extended memory, or DOS memory without an XMS driver), or a removal
// mark that hides the disk's entry of that name. A disk file is
// opened read-only (with the sharing mode asked for, so other programs' modes
// still apply) and taken into the overlay at its first change. Each handle
// the program gets is a real DOS handle, of the disk file or of the NUL
// device for an overlay file, so handle numbers and the limit of 20 stay
// those of a real run. Wildcard searches see the disk only.
#include <cstdint>
#include <cstring>

#include "platform/dos/dos_host.h"
#include "platform/dos/dry_run.h"
#include "platform/dos/dry_store.h"
#include "platform/dos_error_table.h"
#include "platform/runtime.h"

namespace {

constexpr int NODES = 16;
constexpr int OPEN_FILES = DOS_MAX_HANDLES;
constexpr uint16_t BLOCK_SIZE = STORE_BLOCK_SIZE;
constexpr int BLOCKS = 128; // an overlay file holds at most 2 MiB
constexpr int KEY_ROOM = 80;
constexpr uint8_t SETTABLE_BITS =
    DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;

enum : uint8_t {
    NODE_FREE,
    NODE_DISK, // a disk file open in the run, not changed yet
    NODE_FILE, // a file of the overlay
    NODE_GONE, // the disk's entry of this name is deleted
};

struct Node {
    uint8_t state;
    bool named;     // false: deleted while open, kept for its handles
    uint16_t opens; // open files on it
    uint8_t attributes;
    uint16_t time, date;
    uint32_t size;
    uint16_t blocks[BLOCKS]; // store blocks; 0: not yet written, reads as zeros
    char key[KEY_ROOM];
};

struct OpenFile {
    int8_t node;       // -1: a free slot
    uint8_t handles;   // DOS handles on it (dup shares the position)
    uint8_t access;    // bits 0-2 of the open mode
    uint32_t position; // of an overlay file; a disk file's is DOS's own
};

struct Tables {
    Node nodes[NODES];
    OpenFile open_files[OPEN_FILES];
    int8_t open_file_of[DOS_MAX_HANDLES]; // per handle, -1: not opened in the run
};

Tables *dry;
bool error_pending;
DosExtendedError pending_error;

// --- errors ---

// A failure of the run's own making, with the answer DOS gives for the code.
int16_t fail(uint16_t code) {
    pending_error = dos_error_answer(code);
    error_pending = true;
    return -1;
}

// A failure DOS answered: AH=59h has its answer.
int16_t fail_dos(void) {
    error_pending = false;
    return -1;
}

// --- the data of overlay files ---

void free_blocks(Node *node, uint32_t from_size) {
    for (uint32_t b = (from_size + BLOCK_SIZE - 1) / BLOCK_SIZE; b < BLOCKS; ++b) {
        store_release(node->blocks[b]);
        node->blocks[b] = 0;
    }
}

// Copies count bytes at position between the node's blocks and buffer.
// Writing allocates blocks as needed; false when the store is full.
bool move_data(Node *node, uint32_t position, void *buffer, uint16_t count, bool writing) {
    uint8_t *p = static_cast<uint8_t *>(buffer);
    while (count > 0) {
        uint32_t b = position / BLOCK_SIZE;
        uint16_t offset = static_cast<uint16_t>(position % BLOCK_SIZE);
        uint16_t n = static_cast<uint16_t>(BLOCK_SIZE - offset);
        if (n > count) n = count;
        if (b >= BLOCKS) return false;
        if (writing) {
            if (!node->blocks[b]) node->blocks[b] = store_alloc();
            if (!node->blocks[b] || !store_write(node->blocks[b], offset, p, n)) return false;
        } else if (node->blocks[b]) {
            store_read(node->blocks[b], offset, p, n);
        } else {
            memset(p, 0, n);
        }
        p += n;
        position += n;
        count = static_cast<uint16_t>(count - n);
    }
    return true;
}

// --- names and nodes ---

// The full path DOS makes of path: drive, directories, upper case. False
// (with DOS's answer) when DOS cannot make one.
bool make_key(const char *path, char *key) {
    char full[128];
    DosRegs r;
    dos_regs_init(&r, 0x6000);
    r.si = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(path));
    r.di = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(full));
    if (dos_int21(&r)) return false;
    full[sizeof full - 1] = 0;
    if (strlen(full) >= KEY_ROOM) return false;
    strcpy(key, full);
    return true;
}

bool has_wildcard(const char *path) {
    return strchr(path, '*') || strchr(path, '?');
}

// The named file or removal mark of key, or -1.
int find_node(const char *key) {
    for (int i = 0; i < NODES; ++i) {
        const Node &n = dry->nodes[i];
        if ((n.state == NODE_FILE || n.state == NODE_GONE) && n.named && strcmp(n.key, key) == 0)
            return i;
    }
    return -1;
}

void free_node(int i) {
    Node *node = &dry->nodes[i];
    free_blocks(node, 0);
    memset(node, 0, sizeof *node);
}

int new_node(const char *key, uint8_t state) {
    for (int i = 0; i < NODES; ++i) {
        if (dry->nodes[i].state != NODE_FREE) continue;
        Node *node = &dry->nodes[i];
        memset(node, 0, sizeof *node);
        node->state = state;
        node->named = true;
        strcpy(node->key, key);
        return i;
    }
    return -1;
}

// Marks key as deleted on the disk, replacing whatever the overlay had.
bool mark_gone(const char *key) {
    int old = find_node(key);
    if (old >= 0 && dry->nodes[old].state == NODE_GONE) return true;
    return new_node(key, NODE_GONE) >= 0;
}

// Takes a file of the overlay out of the namespace; its handles keep it.
void unname(int i) {
    if (dry->nodes[i].opens > 0)
        dry->nodes[i].named = false;
    else
        free_node(i);
}

void stamp_now(Node *node) {
    DosRegs r;
    dos_regs_init(&r, 0x2A00);
    dos_int21(&r);
    uint16_t year = r.cx;
    uint8_t month = static_cast<uint8_t>(r.dx >> 8), day = static_cast<uint8_t>(r.dx);
    dos_regs_init(&r, 0x2C00);
    dos_int21(&r);
    node->date = static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
    node->time = static_cast<uint16_t>((r.cx >> 8) << 11 | (r.cx & 0xFF) << 5 | (r.dx >> 8) / 2);
}

// Whether the disk has an entry (a file or directory) at path that the
// overlay does not hide, with its attributes.
bool on_disk(const char *key, uint16_t *attributes) {
    if (find_node(key) >= 0) return false;
    return disk_get_attributes(key, attributes) == 0;
}

// Reads the disk file behind handle into node: data, date and attributes.
// The handle's position is left where it was. False when memory runs out.
bool copy_in(Node *node, int16_t handle) {
    int32_t saved = disk_seek(handle, 0, DOS_SEEK_CUR);
    int32_t size = disk_seek(handle, 0, DOS_SEEK_END);
    if (saved < 0 || size < 0 || disk_seek(handle, 0, DOS_SEEK_SET) != 0) return false;
    uint8_t buffer[512];
    uint32_t at = 0;
    while (at < static_cast<uint32_t>(size)) {
        int32_t n = disk_read(handle, buffer, sizeof buffer);
        if (n <= 0) break;
        if (!move_data(node, at, buffer, static_cast<uint16_t>(n), true)) {
            disk_seek(handle, saved, DOS_SEEK_SET);
            return false;
        }
        at += static_cast<uint32_t>(n);
    }
    node->size = at;
    disk_get_file_time(handle, &node->time, &node->date);
    uint16_t attributes = 0;
    if (disk_get_attributes(node->key, &attributes) == 0)
        node->attributes = static_cast<uint8_t>(attributes & SETTABLE_BITS);
    disk_seek(handle, saved, DOS_SEEK_SET);
    return true;
}

// --- handles ---

OpenFile *open_file_of(int16_t handle) {
    if (handle < 0 || handle >= DOS_MAX_HANDLES || dry->open_file_of[handle] < 0) return nullptr;
    return &dry->open_files[dry->open_file_of[handle]];
}

// A handle of the run on node, on the real handle given.
int16_t attach(int16_t handle, int node, uint8_t access) {
    for (int i = 0; i < OPEN_FILES; ++i) {
        OpenFile *f = &dry->open_files[i];
        if (f->node >= 0) continue;
        *f = OpenFile{static_cast<int8_t>(node), 1, access, 0};
        dry->nodes[node].opens++;
        dry->open_file_of[handle] = static_cast<int8_t>(i);
        return handle;
    }
    disk_close(handle);
    return fail(DOSERR_TOO_MANY_OPEN_FILES);
}

// A real handle for a file of the overlay: the NUL device stands in.
int16_t placeholder(void) {
    return disk_open("NUL", 2);
}

// Brings the disk file under f into the overlay before its first change; the
// other handles on the same disk file follow.
bool take_from_disk(OpenFile *f, int16_t handle) {
    Node *node = &dry->nodes[f->node];
    if (node->state != NODE_DISK) return true;
    if (!copy_in(node, handle)) {
        free_blocks(node, 0);
        return false;
    }
    int old = find_node(node->key); // what the overlay had under the name gives way
    if (old >= 0) unname(old);
    node->state = NODE_FILE;
    for (int16_t h = 0; h < DOS_MAX_HANDLES; ++h) {
        OpenFile *other = open_file_of(h);
        if (other && other->node == f->node) other->position = disk_seek(h, 0, DOS_SEEK_CUR);
    }
    return true;
}

// A file of the overlay at key, created or cut to nothing.
int new_file(const char *key, uint16_t attribute) {
    int i = find_node(key);
    if (i >= 0 && dry->nodes[i].state == NODE_FILE) {
        free_blocks(&dry->nodes[i], 0);
        dry->nodes[i].size = 0;
    } else {
        if (i >= 0) free_node(i); // a removal mark
        i = new_node(key, NODE_FILE);
        if (i < 0) return -1;
    }
    dry->nodes[i].attributes = static_cast<uint8_t>(attribute & SETTABLE_BITS);
    stamp_now(&dry->nodes[i]);
    return i;
}

} // namespace

bool dry_run_on(void) {
    return dry != nullptr;
}

bool dry_error_pending(DosExtendedError *out) {
    if (!dry_run_on() || !error_pending) return false;
    *out = pending_error;
    return true;
}

int16_t dos_set_dry_run(bool on) {
    if (on) {
        if (dry) return 0;
        dry = static_cast<Tables *>(near_alloc(sizeof(Tables)));
        if (!dry) return -1;
        memset(dry, 0, sizeof *dry);
        store_open();
        for (OpenFile &f : dry->open_files)
            f.node = -1;
        memset(dry->open_file_of, -1, sizeof dry->open_file_of);
        return 0;
    }
    if (dry) {
        for (int i = 0; i < NODES; ++i)
            free_node(i);
        near_release(dry);
        dry = nullptr;
        store_close();
    }
    error_pending = false;
    return 0;
}

int16_t dry_create(const char *path, uint16_t attribute) {
    char key[KEY_ROOM];
    if (!make_key(path, key)) return fail_dos();
    uint16_t attributes = 0;
    int existing = find_node(key);
    if (existing >= 0 && dry->nodes[existing].state == NODE_FILE)
        attributes = dry->nodes[existing].attributes;
    else if (on_disk(key, &attributes) && (attributes & DOS_ATTR_DIRECTORY))
        return fail(DOSERR_ACCESS_DENIED);
    if (attributes & DOS_ATTR_READONLY) return fail(DOSERR_ACCESS_DENIED);
    int16_t handle = placeholder();
    if (handle < 0) return fail_dos();
    int node = new_file(key, attribute);
    if (node < 0) {
        disk_close(handle);
        return fail(DOSERR_INSUFFICIENT_MEMORY);
    }
    return attach(handle, node, 2);
}

int16_t dry_create_new(const char *path, uint16_t attribute) {
    char key[KEY_ROOM];
    if (!make_key(path, key)) return fail_dos();
    uint16_t attributes = 0;
    int existing = find_node(key);
    if ((existing >= 0 && dry->nodes[existing].state == NODE_FILE) || on_disk(key, &attributes))
        return fail(DOSERR_FILE_EXISTS);
    return dry_create(path, attribute);
}

int16_t dry_open(const char *path, uint8_t mode) {
    uint8_t access = mode & 0x07;
    if (access > 2 || ((mode >> 4) & 0x07) > 4) return fail(DOSERR_INVALID_ACCESS);
    char key[KEY_ROOM];
    if (!make_key(path, key)) return fail_dos();
    int node = find_node(key);
    if (node >= 0) {
        if (dry->nodes[node].state == NODE_GONE) return fail(DOSERR_FILE_NOT_FOUND);
        if (access != 0 && (dry->nodes[node].attributes & DOS_ATTR_READONLY))
            return fail(DOSERR_ACCESS_DENIED);
        int16_t handle = placeholder();
        if (handle < 0) return fail_dos();
        return attach(handle, node, access);
    }
    uint16_t attributes = 0;
    if (access != 0 && disk_get_attributes(key, &attributes) == 0 &&
        (attributes & DOS_ATTR_READONLY))
        return fail(DOSERR_ACCESS_DENIED);
    int16_t handle = disk_open(path, static_cast<uint8_t>(mode & ~0x07));
    if (handle < 0) return fail_dos();
    node = new_node(key, NODE_DISK);
    if (node < 0) {
        disk_close(handle);
        return fail(DOSERR_INSUFFICIENT_MEMORY);
    }
    return attach(handle, node, access);
}

int16_t dry_close(int16_t handle) {
    OpenFile *f = open_file_of(handle);
    if (!f) return disk_close(handle) < 0 ? fail_dos() : 0;
    disk_close(handle);
    dry->open_file_of[handle] = -1;
    if (--f->handles > 0) return 0;
    Node *node = &dry->nodes[f->node];
    if (--node->opens == 0 && (node->state == NODE_DISK || !node->named)) free_node(f->node);
    f->node = -1;
    return 0;
}

int32_t dry_read(int16_t handle, void *buffer, uint16_t count) {
    OpenFile *f = open_file_of(handle);
    if (!f || dry->nodes[f->node].state != NODE_FILE) {
        int32_t n = disk_read(handle, buffer, count);
        return n < 0 ? fail_dos() : n;
    }
    if (f->access == 1) return fail(DOSERR_ACCESS_DENIED);
    Node *node = &dry->nodes[f->node];
    uint32_t left = f->position < node->size ? node->size - f->position : 0;
    uint16_t n = left < count ? static_cast<uint16_t>(left) : count;
    move_data(node, f->position, buffer, n, false);
    f->position += n;
    return n;
}

int32_t dry_write(int16_t handle, const void *buffer, uint16_t count) {
    OpenFile *f = open_file_of(handle);
    if (!f) {
        int32_t n = disk_write(handle, buffer, count);
        return n < 0 ? fail_dos() : n;
    }
    if (f->access == 0) return fail(DOSERR_ACCESS_DENIED);
    if (!take_from_disk(f, handle)) return fail(DOSERR_INSUFFICIENT_MEMORY);
    Node *node = &dry->nodes[f->node];
    if (count == 0) { // sets the length to the position
        if (f->position < node->size) free_blocks(node, f->position);
        node->size = f->position;
    } else {
        if (!move_data(node, f->position, const_cast<void *>(buffer), count, true))
            return fail(DOSERR_INSUFFICIENT_MEMORY);
        f->position += count;
        if (f->position > node->size) node->size = f->position;
    }
    stamp_now(node);
    return count;
}

int32_t dry_seek(int16_t handle, int32_t offset, uint8_t origin) {
    OpenFile *f = open_file_of(handle);
    if (!f || dry->nodes[f->node].state != NODE_FILE) {
        int32_t at = disk_seek(handle, offset, origin);
        return at < 0 ? fail_dos() : at;
    }
    if (origin > DOS_SEEK_END) return fail(1); // invalid function, as DOS answers
    uint32_t base = origin == DOS_SEEK_SET   ? 0
                    : origin == DOS_SEEK_CUR ? f->position
                                             : dry->nodes[f->node].size;
    f->position = base + static_cast<uint32_t>(offset);
    return static_cast<int32_t>(f->position);
}

int16_t dry_dup(int16_t handle) {
    int16_t second = disk_dup(handle);
    if (second < 0) return fail_dos();
    OpenFile *f = open_file_of(handle);
    if (f) {
        f->handles++;
        dry->open_file_of[second] = dry->open_file_of[handle];
    }
    return second;
}

int16_t dry_commit(int16_t handle) {
    OpenFile *f = open_file_of(handle);
    if (f) return 0; // nothing of the run goes to the disk
    return disk_commit(handle) < 0 ? fail_dos() : 0;
}

int16_t dry_get_file_time(int16_t handle, uint16_t *time, uint16_t *date) {
    OpenFile *f = open_file_of(handle);
    if (!f || dry->nodes[f->node].state != NODE_FILE)
        return disk_get_file_time(handle, time, date) < 0 ? fail_dos() : 0;
    *time = dry->nodes[f->node].time;
    *date = dry->nodes[f->node].date;
    return 0;
}

int16_t dry_set_file_time(int16_t handle, uint16_t time, uint16_t date) {
    OpenFile *f = open_file_of(handle);
    if (!f) return fail(DOSERR_INVALID_HANDLE);
    if (!take_from_disk(f, handle)) return fail(DOSERR_INSUFFICIENT_MEMORY);
    dry->nodes[f->node].time = time;
    dry->nodes[f->node].date = date;
    return 0;
}

int16_t dry_find_first(const char *path, uint16_t attribute_mask) {
    char key[KEY_ROOM];
    if (has_wildcard(path) || !make_key(path, key))
        return disk_find_first(path, attribute_mask) < 0 ? fail_dos() : 0;
    int i = find_node(key);
    if (i < 0) return disk_find_first(path, attribute_mask) < 0 ? fail_dos() : 0;
    const Node &node = dry->nodes[i];
    uint8_t hiding = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    if (node.state == NODE_GONE || (node.attributes & ~attribute_mask & hiding))
        return fail(DOSERR_NO_MORE_FILES);
    uint8_t *record = dos_current_dta();
    if (!record) return 0;
    memset(record, 0, DOS_FIND_RECORD_SIZE);
    record[21] = node.attributes;
    memcpy(record + 22, &node.time, 2);
    memcpy(record + 24, &node.date, 2);
    memcpy(record + 26, &node.size, 4);
    const char *name = strrchr(node.key, '\\');
    name = name ? name + 1 : node.key;
    strncpy(reinterpret_cast<char *>(record + 30), name, 12);
    return 0;
}

int16_t dry_delete(const char *path) {
    char key[KEY_ROOM];
    if (!make_key(path, key)) return fail_dos();
    int i = find_node(key);
    if (i >= 0) {
        if (dry->nodes[i].state == NODE_GONE) return fail(DOSERR_FILE_NOT_FOUND);
        if (dry->nodes[i].attributes & DOS_ATTR_READONLY) return fail(DOSERR_ACCESS_DENIED);
        uint16_t attributes;
        bool disk_has_it = disk_get_attributes(key, &attributes) == 0;
        unname(i);
        if (disk_has_it && !mark_gone(key)) return fail(DOSERR_INSUFFICIENT_MEMORY);
        return 0;
    }
    uint16_t attributes = 0;
    if (disk_get_attributes(key, &attributes) < 0) return fail_dos();
    if (attributes & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME))
        return fail(DOSERR_ACCESS_DENIED);
    return mark_gone(key) ? 0 : fail(DOSERR_INSUFFICIENT_MEMORY);
}

int16_t dry_rename(const char *from, const char *to) {
    char from_key[KEY_ROOM], to_key[KEY_ROOM];
    if (!make_key(from, from_key) || !make_key(to, to_key)) return fail_dos();
    if (from_key[0] != to_key[0]) return fail(DOSERR_NOT_SAME_DEVICE);
    uint16_t attributes = 0;
    int target = find_node(to_key);
    if ((target >= 0 && dry->nodes[target].state == NODE_FILE) || on_disk(to_key, &attributes))
        return fail(DOSERR_ACCESS_DENIED); // never replaces an existing target
    int source = find_node(from_key);
    if (source >= 0 && dry->nodes[source].state == NODE_GONE) return fail(DOSERR_FILE_NOT_FOUND);
    bool disk_has_source = disk_get_attributes(from_key, &attributes) == 0;
    if (source < 0) {
        if (!disk_has_source) return fail_dos();
        if (attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) return fail(DOSERR_ACCESS_DENIED);
        int16_t handle = disk_open(from_key, 0x40); // read, deny none
        if (handle < 0) return fail_dos();
        source = new_node(from_key, NODE_FILE);
        bool copied = source >= 0 && copy_in(&dry->nodes[source], handle);
        disk_close(handle);
        if (!copied) {
            if (source >= 0) free_node(source);
            return fail(DOSERR_INSUFFICIENT_MEMORY);
        }
    }
    if (target >= 0) free_node(target); // a removal mark gives way
    strcpy(dry->nodes[source].key, to_key);
    if (disk_has_source && !mark_gone(from_key)) return fail(DOSERR_INSUFFICIENT_MEMORY);
    return 0;
}

int16_t dry_get_attributes(const char *path, uint16_t *attributes) {
    char key[KEY_ROOM];
    if (!make_key(path, key)) return fail_dos();
    int i = find_node(key);
    if (i < 0) return disk_get_attributes(path, attributes) < 0 ? fail_dos() : 0;
    if (dry->nodes[i].state == NODE_GONE) return fail(DOSERR_FILE_NOT_FOUND);
    *attributes = dry->nodes[i].attributes;
    return 0;
}

int16_t dry_set_attributes(const char *path, uint16_t attributes) {
    if (attributes & ~SETTABLE_BITS) return fail(DOSERR_ACCESS_DENIED);
    char key[KEY_ROOM];
    if (!make_key(path, key)) return fail_dos();
    int i = find_node(key);
    if (i >= 0 && dry->nodes[i].state == NODE_GONE) return fail(DOSERR_FILE_NOT_FOUND);
    if (i < 0) {
        uint16_t now = 0;
        if (disk_get_attributes(key, &now) < 0) return fail_dos();
        if (now & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) return fail(DOSERR_ACCESS_DENIED);
        int16_t handle = disk_open(key, 0x40);
        if (handle < 0) return fail_dos();
        i = new_node(key, NODE_FILE);
        bool copied = i >= 0 && copy_in(&dry->nodes[i], handle);
        disk_close(handle);
        if (!copied) {
            if (i >= 0) free_node(i);
            return fail(DOSERR_INSUFFICIENT_MEMORY);
        }
    }
    dry->nodes[i].attributes = static_cast<uint8_t>(attributes);
    return 0;
}
