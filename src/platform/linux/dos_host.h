// What the DOS file services on Linux share among their units: the seam every
// service enters through, the one place errors are set, path resolution,
// sharing markers and attributes. Not for the program's subsystems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "platform/seams.h"

// The operation a host failure happened in; it decides which DOS code an
// errno becomes (EIO is a read fault in a read, a write fault in a write).
enum DosOp : uint8_t {
    DOP_OPEN,
    DOP_CREATE,
    DOP_CLOSE,
    DOP_READ,
    DOP_WRITE,
    DOP_SEEK,
    DOP_COMMIT,
    DOP_TIME,
    DOP_FIND,
    DOP_DELETE,
    DOP_RENAME,
    DOP_ATTR,
};

// --- errors (dos_error.cpp) ---
// Records code as the answer of get extended error, with DOS's class, action
// and locus for it (locus 0 means DOS's usual one). Always returns -1.
int dos_fail(uint16_t code, uint8_t locus = 0);
// Gives the next dos_fail a reason for dos_get_refusal (DOS_REFUSAL_...).
void dos_note_refusal(uint8_t reason);
// The DOS code for a host errno in an operation; the single errno mapping.
uint16_t dos_error_from_errno(int error_number, DosOp op);
// dos_fail(dos_error_from_errno(errno, op)).
int dos_fail_errno(DosOp op);
// Back to the answer of a fresh process: no error.
void dos_error_reset(void);

// --- the seam (fail_inject.cpp) ---
// Every file service starts here: counts the call and answers 0, or the DOS
// code injected for it (already recorded as the extended error), or
// INJECT_SHORT_WRITE for a write that must come up short.
uint16_t dos_enter(DosService service);
// The DOS code armed by platform_fail_after_create for this create, after
// its file was made (recorded as nothing yet), or 0.
uint16_t dos_late_create_failure(void);

// --- paths (dos_path.cpp) ---
constexpr size_t HOST_PATH_MAX = 4096;

enum ResolveMode : uint8_t {
    RESOLVE_EXISTING,  // the last component must exist
    RESOLVE_CREATE,    // the last component may be new (then spelt upper case)
    RESOLVE_PARENT,    // only the directory is looked up; the last component is returned as given
    RESOLVE_DIRECTORY, // as RESOLVE_EXISTING, for a directory: a link as the last name is followed
};

struct HostPath {
    char path[HOST_PATH_MAX]; // the Linux path
    bool exists;              // the last component names an existing entry
    char last[16];            // RESOLVE_PARENT: the last DOS name, cut to 8.3
    char drive;               // 'A' to 'Z', or 0 for a path on no mapped drive
};

// The Linux directory of drive ('A' to 'Z'): the program's mapping
// (dos_map_drive), else KSTPACK_DRIVE_X's; null or empty for none.
const char *linux_drive_root(char drive);
// Maps a DOS path onto the Linux tree. 0, or a DOS error code (2, 3, 15, or
// 5 for a directory the user may not search and for a last component that
// is a symbolic link, which no service reaches).
uint16_t dos_resolve(const char *dos_path, ResolveMode mode, HostPath *out);
// The mapped drive whose directory holds the Linux path (the deepest of
// several), with the part of the path below that directory in below ("" or
// "/..."); 0 when the path lies on no mapped drive.
char drive_holding(const char *linux_path, char *below, size_t room);
// ASCII-only upper-casing, the way DOS folds names.
char dos_upper(char c);
// True when name (a Linux directory entry) equals the DOS component ignoring
// ASCII case.
bool dos_name_equal(const char *name, const char *component, size_t component_length);

// --- find first (dos_dir.cpp) ---
// Points the DTA back at the process's own area.
void dos_dta_reset(void);

// --- sharing (dos_share.cpp) ---
// Registers an open of fd with the DOS mode byte after checking it against
// every other open of the file. 0, or a DOS error code (32; nothing is kept).
uint16_t share_acquire(int fd, uint8_t mode, bool file_read_only);
// Guards a delete, rename or attribute change of the file at path: 0 while
// no other open stands in the way (new opens are refused until the guard is
// released), or 32. *guard_fd is -1 or a descriptor for share_release.
uint16_t share_guard(const char *path, int *guard_fd);
void share_release(int guard_fd);

// --- attributes and times (dos_attr.cpp) ---
// The DOS attribute byte of an entry. 0, or a DOS error code.
uint16_t attr_of(const char *path, uint8_t *attributes);
// Stores hidden, system and archive for path (read-only is the mode's job).
void attr_store_extra(const char *path, uint8_t attributes);
// DOS packed local time and date of a Linux time, and back.
void dos_pack_time(time_t when, uint16_t *time, uint16_t *date);
time_t dos_unpack_time(uint16_t time, uint16_t date);

// --- the dry run (dos_dryrun.cpp) ---
// While it is on, nothing on the disk changes: what the run creates, writes,
// deletes, renames or re-dates lives in an overlay in memory, which the
// services consult before the disk.
enum OverlayState : uint8_t {
    OVERLAY_NONE, // the overlay has no say: the disk answers
    OVERLAY_FILE, // a file of the overlay
    OVERLAY_GONE, // removed by the run: the disk's entry is hidden
};

struct OverlayFile {
    uint8_t *data;
    uint32_t size;
    uint32_t capacity;
    uint8_t attributes; // read-only, hidden, system, archive
    time_t mtime;
};

// What a DOS path names in a dry run.
struct OverlayEntry {
    HostPath host;           // resolved as for a create: host.exists tells of the disk
    char key[HOST_PATH_MAX]; // canonical Linux path, the overlay's key
    OverlayState state;
    int node; // OVERLAY_FILE and OVERLAY_GONE: the overlay's node
};

bool dry_run_on(void);
// The overlay key of a Linux path: its directory's real path and its name.
// 0, or a DOS error code.
uint16_t overlay_key(const char *host_path, char *key);
// Resolves a DOS path as a create would and looks it up. 0, or a DOS error code.
uint16_t overlay_lookup(const char *dos_path, OverlayEntry *out);
// True when the overlay has a say on key (a file or a removal), so the disk's
// entry of that name is not seen.
bool overlay_hides(const char *key);
// The next named file of the overlay after node after (-1 to start) whose key
// lies directly in the directory key; -1 at the end. Its name: overlay_name.
int overlay_next_in(const char *directory_key, int after);
const char *overlay_name(int node);
// A new empty file named key, dated now, replacing a removal of that name.
// The node, or -1 when memory is short.
int overlay_create(const char *key, uint8_t attributes);
// A file with the data of the disk file open as fd, named key unless the
// overlay has that name already. The node, or -1 when memory is short.
int overlay_copy_in(const char *key, int fd);
OverlayFile *overlay_file(int node);
// Handles on a node; an unnamed node goes with its last handle.
void overlay_ref(int node);
void overlay_unref(int node);
// Bytes read (0 past the end) or written (fewer when memory is short).
int32_t overlay_read(int node, uint32_t at, void *to, uint16_t count);
int32_t overlay_write(int node, uint32_t at, const void *from, uint16_t count);
// Cuts or extends (with zero bytes) the file. False when memory is short.
bool overlay_set_size(int node, uint32_t size);
// The services of the same names in a dry run, after the seam.
int16_t dry_delete(const char *path);
int16_t dry_rename(const char *from, const char *to);
int16_t dry_get_attributes(const char *path, uint16_t *attributes);
int16_t dry_set_attributes(const char *path, uint16_t attributes);

// --- handles (dos_file.cpp) ---
// Moves every handle open on the disk file st describes onto the overlay's
// node, at the position it had.
void handles_follow(const struct stat *st, int node);
// True when a handle of this process holds the overlay's node in a sharing
// mode, which, as on DOS, bars its delete, rename and attribute change.
bool overlay_has_sharing_open(int node);
