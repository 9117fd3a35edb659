// The dry run of the DOS file services: the disk is read but never changed.
//
// What a dry run creates, writes, deletes, renames or gives new attributes
// or dates lives in a small overlay in memory, keyed by the canonical Linux
// path of the entry (the real path of its directory and the entry's name as
// a create would spell it). An entry is a file, with its data, attributes and
// date, or a removal mark that hides the disk's entry of that name. The
// services look there before the disk, so the run sees its own changes.
//
// The overlay's own files keep DOS's sharing rules among this process's
// handles (dos_file.cpp); other processes cannot see them. Files of the disk
// are opened read-only, with their sharing markers held as in a real run, so
// a dry run still meets other nodes' sharing modes and they meet its own.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_file.h"
#include "platform/linux/dos_host.h"

namespace {

constexpr int OVERLAY_NODES = 64;
constexpr uint16_t DOSERR_NO_DIRECTORY_ENTRY = 82;
constexpr uint8_t SETTABLE_BITS =
    DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;

struct Node {
    OverlayState state; // OVERLAY_NONE: a free slot
    bool named;         // false: deleted while open, kept for its handles
    char *key;
    uint16_t opens;
    OverlayFile file;
};

Node nodes[OVERLAY_NODES];
bool dry_run = false;

void free_node(Node *node) {
    free(node->key);
    free(node->file.data);
    *node = Node{};
}

// The named node of key, or -1.
int find_named(const char *key) {
    for (int i = 0; i < OVERLAY_NODES; ++i)
        if (nodes[i].state != OVERLAY_NONE && nodes[i].named && strcmp(nodes[i].key, key) == 0)
            return i;
    return -1;
}

// A fresh node for key, replacing a removal mark of that name. -1 when the
// table or memory is full.
int new_node(const char *key, OverlayState state, bool named) {
    int at = -1;
    for (int i = 0; i < OVERLAY_NODES && at < 0; ++i)
        if (nodes[i].state == OVERLAY_NONE) at = i;
    if (at < 0) return -1;
    char *copy = strdup(key);
    if (!copy) return -1;
    if (named) {
        int old = find_named(key);
        if (old >= 0 && nodes[old].state == OVERLAY_GONE) free_node(&nodes[old]);
    }
    nodes[at] = Node{state, named, copy, 0, OverlayFile{}};
    return at;
}

// Takes the entry out of the namespace: a file is freed, or kept unnamed
// while handles use it; where the disk has the name, a removal mark hides it.
// The mark comes first, so that a full table changes nothing.
uint16_t unname(const OverlayEntry *entry) {
    if (entry->host.exists && new_node(entry->key, OVERLAY_GONE, true) < 0)
        return DOSERR_INSUFFICIENT_MEMORY;
    if (entry->state == OVERLAY_FILE) {
        Node *node = &nodes[entry->node];
        if (node->opens > 0)
            node->named = false;
        else
            free_node(node);
    }
    return 0;
}

bool grow(OverlayFile *file, uint32_t size) {
    if (size <= file->capacity) return true;
    uint32_t capacity = file->capacity ? file->capacity : 4096;
    while (capacity < size)
        capacity = capacity > UINT32_MAX / 2 ? UINT32_MAX : capacity * 2;
    uint8_t *data = static_cast<uint8_t *>(realloc(file->data, capacity));
    if (!data) return false;
    file->data = data;
    file->capacity = capacity;
    return true;
}

// The disk file of entry brought into the overlay under its own name, with
// its data, attributes and date; the handles open on it follow. 0, or a DOS
// error code.
uint16_t take_from_disk(const OverlayEntry *entry, int *node) {
    int fd = open(entry->host.path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return dos_error_from_errno(errno, DOP_OPEN);
    struct stat st;
    uint8_t attributes = 0;
    uint16_t error = fstat(fd, &st) == 0 ? attr_of(entry->host.path, &attributes)
                                         : dos_error_from_errno(errno, DOP_OPEN);
    if (!error) {
        *node = overlay_copy_in(entry->key, fd);
        if (*node < 0) error = DOSERR_INSUFFICIENT_MEMORY;
    }
    close(fd);
    if (error) return error;
    nodes[*node].file.attributes = attributes & SETTABLE_BITS;
    nodes[*node].file.mtime = st.st_mtime;
    handles_follow(&st, *node);
    return 0;
}

// The disk's own checks for a delete, rename or attribute change of an entry
// that only the disk has: a directory or read-only file (when refused) is
// refused, and so is a file that another open stands in the way of.
uint16_t check_disk_entry(const OverlayEntry *entry, bool refuse_read_only, bool *is_directory) {
    struct stat st;
    if (lstat(entry->host.path, &st) != 0) return dos_error_from_errno(errno, DOP_DELETE);
    *is_directory = S_ISDIR(st.st_mode);
    if (refuse_read_only && (*is_directory || !(st.st_mode & S_IWUSR))) return DOSERR_ACCESS_DENIED;
    int guard;
    uint16_t error = share_guard(entry->host.path, &guard);
    share_release(guard);
    return error;
}

// Whether an overlay file may be deleted, renamed or given attributes: not
// while this process holds it in a sharing mode, nor, where it stands over a
// disk file, while that file's sharing markers (held by the handles that
// opened it on the disk) stand in the way.
uint16_t check_overlay_entry(const OverlayEntry *entry) {
    if (overlay_has_sharing_open(entry->node)) return DOSERR_SHARING_VIOLATION;
    if (!entry->host.exists) return 0;
    int guard;
    uint16_t error = share_guard(entry->host.path, &guard);
    share_release(guard);
    return error;
}

bool entry_exists(const OverlayEntry *entry) {
    return entry->state == OVERLAY_FILE || (entry->state == OVERLAY_NONE && entry->host.exists);
}

} // namespace

int16_t dos_set_dry_run(bool on) {
    if (!on)
        for (Node &node : nodes)
            if (node.state != OVERLAY_NONE) free_node(&node);
    dry_run = on;
    return 0;
}

bool dry_run_on(void) {
    return dry_run;
}

uint16_t overlay_key(const char *host_path, char *key) {
    const char *slash = strrchr(host_path, '/');
    const char *name = slash ? slash + 1 : host_path;
    char directory[HOST_PATH_MAX];
    bool whole = !slash || strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
    if (whole) {
        snprintf(directory, sizeof directory, "%s", host_path);
    } else if (slash == host_path) {
        strcpy(directory, "/");
    } else {
        snprintf(directory, sizeof directory, "%.*s", static_cast<int>(slash - host_path),
                 host_path);
    }
    char real[PATH_MAX];
    if (!realpath(directory, real)) snprintf(real, sizeof real, "%s", directory);
    int n = whole ? snprintf(key, HOST_PATH_MAX, "%s", real)
                  : snprintf(key, HOST_PATH_MAX, "%s/%s", strcmp(real, "/") ? real : "", name);
    return n < int(HOST_PATH_MAX) ? 0 : DOSERR_PATH_NOT_FOUND;
}

uint16_t overlay_lookup(const char *dos_path, OverlayEntry *out) {
    out->state = OVERLAY_NONE;
    out->node = -1;
    uint16_t error = dos_resolve(dos_path, RESOLVE_CREATE, &out->host);
    if (!error) error = overlay_key(out->host.path, out->key);
    if (error) return error;
    int node = find_named(out->key);
    if (node >= 0) {
        out->state = nodes[node].state;
        out->node = node;
    }
    return 0;
}

bool overlay_hides(const char *key) {
    return find_named(key) >= 0;
}

int overlay_next_in(const char *directory_key, int after) {
    size_t length = strlen(directory_key);
    for (int i = after + 1; i < OVERLAY_NODES; ++i) {
        const Node &node = nodes[i];
        if (node.state != OVERLAY_FILE || !node.named) continue;
        if (strncmp(node.key, directory_key, length) == 0 && node.key[length] == '/' &&
            !strchr(node.key + length + 1, '/'))
            return i;
    }
    return -1;
}

const char *overlay_name(int node) {
    return strrchr(nodes[node].key, '/') + 1;
}

int overlay_create(const char *key, uint8_t attributes) {
    int node = new_node(key, OVERLAY_FILE, true);
    if (node < 0) return -1;
    nodes[node].file.attributes = attributes & SETTABLE_BITS;
    nodes[node].file.mtime = time(nullptr);
    return node;
}

int overlay_copy_in(const char *key, int fd) {
    // A name the overlay already has (or has removed) leaves this copy
    // unnamed: only the handles that write it see it.
    int node = new_node(key, OVERLAY_FILE, find_named(key) < 0);
    if (node < 0) return -1;
    OverlayFile *file = &nodes[node].file;
    struct stat st;
    if (fstat(fd, &st) == 0) file->mtime = st.st_mtime;
    uint8_t block[65536];
    for (;;) {
        ssize_t n = pread(fd, block, sizeof block, static_cast<off_t>(file->size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !grow(file, file->size + static_cast<uint32_t>(n))) {
            if (n == 0) break;
            free_node(&nodes[node]);
            return -1;
        }
        memcpy(file->data + file->size, block, static_cast<size_t>(n));
        file->size += static_cast<uint32_t>(n);
    }
    return node;
}

OverlayFile *overlay_file(int node) {
    return &nodes[node].file;
}

void overlay_ref(int node) {
    ++nodes[node].opens;
}

void overlay_unref(int node) {
    Node *n = &nodes[node];
    if (n->opens > 0) --n->opens;
    if (n->opens == 0 && !n->named) free_node(n);
}

int32_t overlay_read(int node, uint32_t at, void *to, uint16_t count) {
    const OverlayFile *file = &nodes[node].file;
    if (at >= file->size) return 0;
    uint32_t n = file->size - at < count ? file->size - at : count;
    memcpy(to, file->data + at, n);
    return static_cast<int32_t>(n);
}

int32_t overlay_write(int node, uint32_t at, const void *from, uint16_t count) {
    OverlayFile *file = &nodes[node].file;
    if (count == 0) return 0;
    // Memory running out is a full disk: the count tells.
    if (at > UINT32_MAX - count || !grow(file, at + count)) return 0;
    if (at > file->size) memset(file->data + file->size, 0, at - file->size);
    memcpy(file->data + at, from, count);
    if (at + count > file->size) file->size = at + count;
    file->mtime = time(nullptr);
    return count;
}

bool overlay_set_size(int node, uint32_t size) {
    OverlayFile *file = &nodes[node].file;
    if (!grow(file, size)) return false;
    if (size > file->size) memset(file->data + file->size, 0, size - file->size);
    file->size = size;
    file->mtime = time(nullptr);
    return true;
}

int16_t dry_delete(const char *path) {
    OverlayEntry entry;
    uint16_t error = overlay_lookup(path, &entry);
    if (!error && !entry_exists(&entry)) error = DOSERR_FILE_NOT_FOUND;
    if (!error && entry.state == OVERLAY_FILE &&
        (nodes[entry.node].file.attributes & DOS_ATTR_READONLY))
        error = DOSERR_ACCESS_DENIED;
    if (!error && entry.state == OVERLAY_FILE) error = check_overlay_entry(&entry);
    bool is_directory = false;
    if (!error && entry.state == OVERLAY_NONE)
        error = check_disk_entry(&entry, true, &is_directory);
    if (!error) error = unname(&entry);
    return static_cast<int16_t>(error ? dos_fail(error) : 0);
}

int16_t dry_rename(const char *from, const char *to) {
    OverlayEntry source, target;
    uint16_t error = overlay_lookup(from, &source);
    if (!error && !entry_exists(&source)) error = DOSERR_FILE_NOT_FOUND;
    if (!error) error = overlay_lookup(to, &target);
    if (error) return static_cast<int16_t>(dos_fail(error));
    if (source.host.drive && target.host.drive && source.host.drive != target.host.drive)
        return static_cast<int16_t>(dos_fail(DOSERR_NOT_SAME_DEVICE));
    if (entry_exists(&target)) return static_cast<int16_t>(dos_fail(DOSERR_ACCESS_DENIED));

    if (source.state == OVERLAY_NONE) {
        bool is_directory = false;
        // Directories are refused too: the overlay keeps files only, and the
        // program renames none.
        error = check_disk_entry(&source, true, &is_directory);
        if (!error) error = take_from_disk(&source, &source.node);
        if (error) return static_cast<int16_t>(dos_fail(error));
        source.state = OVERLAY_FILE;
    } else {
        error = (nodes[source.node].file.attributes & DOS_ATTR_READONLY)
                    ? static_cast<uint16_t>(DOSERR_ACCESS_DENIED)
                    : check_overlay_entry(&source);
        if (error) return static_cast<int16_t>(dos_fail(error));
    }
    // Where the disk keeps the old name, a removal mark hides it; it and the
    // new name are had before anything changes.
    char *key = strdup(target.key);
    if (!key || (source.host.exists && new_node(source.key, OVERLAY_GONE, true) < 0)) {
        free(key);
        return static_cast<int16_t>(dos_fail(DOSERR_NO_DIRECTORY_ENTRY));
    }
    if (target.state == OVERLAY_GONE) free_node(&nodes[target.node]);
    Node *node = &nodes[source.node];
    free(node->key);
    node->key = key;
    return 0;
}

int16_t dry_get_attributes(const char *path, uint16_t *attributes) {
    OverlayEntry entry;
    uint16_t error = overlay_lookup(path, &entry);
    if (!error && !entry_exists(&entry)) error = DOSERR_FILE_NOT_FOUND;
    if (error) return static_cast<int16_t>(dos_fail(error));
    if (entry.state == OVERLAY_FILE) {
        *attributes = nodes[entry.node].file.attributes;
        return 0;
    }
    uint8_t bits;
    error = attr_of(entry.host.path, &bits);
    if (error) return static_cast<int16_t>(dos_fail(error));
    *attributes = bits;
    return 0;
}

int16_t dry_set_attributes(const char *path, uint16_t attributes) {
    OverlayEntry entry;
    uint16_t error = overlay_lookup(path, &entry);
    if (!error && !entry_exists(&entry)) error = DOSERR_FILE_NOT_FOUND;
    if (error) return static_cast<int16_t>(dos_fail(error));
    if (attributes & ~SETTABLE_BITS) return static_cast<int16_t>(dos_fail(DOSERR_ACCESS_DENIED, 1));
    if (entry.state == OVERLAY_NONE) {
        bool is_directory = false;
        error = check_disk_entry(&entry, false, &is_directory);
        // A directory keeps its attributes: the overlay holds files only.
        if (!error && is_directory) return 0;
        if (!error) error = take_from_disk(&entry, &entry.node);
    } else {
        error = check_overlay_entry(&entry);
    }
    if (error) return static_cast<int16_t>(dos_fail(error));
    nodes[entry.node].file.attributes = static_cast<uint8_t>(attributes);
    return 0;
}
