// SPDX-License-Identifier: MIT
// What the hosted builds (Linux, Windows) share among their parts, and the
// few calls each host answers from its own system for that shared code. Not
// for the program's subsystems; no system header is needed to use it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host_path.h"

// --- answered by each host ---
// Appends length bytes of text to the file at path, made when missing. A
// failure is ignored: the failure seam's log is a test aid.
void host_append_log(const char *path, const char *text, size_t length);
// True when standard output and standard error reach one file, pipe,
// terminal or console (as with "> log 2>&1").
bool host_streams_shared(void);
// Writes length bytes to standard output's stream; true when the stream's
// error flag is set after it.
bool host_put_stdout(const char *text, size_t length);
// DOS's code for the failed write to standard output that left errno.
uint16_t host_stdout_failure(void);
// Ends the process with the low byte of status (DOS keeps no more), after
// the host showed what the program wrote on the emulated screen.
[[noreturn]] void host_end_process(int status);
// Writes one row of the emulated screen (length cells, the rest blank) on
// the host's own text screen: false where it has none, and the row goes to
// stderr as a line.
bool host_show_row(const uint16_t *row, int length);
// The BIOS tick count from the host's clock: ticks since local midnight at
// 18.2065 Hz (HOSTED_TICKS_PER_DAY a day).
uint32_t host_clock_ticks(void);
// Runs iterations passes of an empty loop the optimiser must keep, like the
// DOS build's.
void host_spin(uint16_t iterations);
// Sleeps for milliseconds of the host's steady clock, however often a
// signal wakes it.
void host_sleep(uint32_t milliseconds);

// --- errors (dos_error_state.cpp) ---
// The operation a host failure happened in; it decides which DOS code a
// system error becomes where the two differ (a missing file is "no more
// files" to find first, "path not found" to the lookup of a directory on the
// way; a failing disk is a read or a write fault).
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
    DOP_ATTR,     // reading attributes
    DOP_SET_ATTR, // writing them
    DOP_LOOKUP,   // a directory of a path looked up or read
};
// Records code as the answer of get extended error, with DOS's class, action
// and locus for it (locus 0 means DOS's usual one). Always returns -1.
int hosted_fail(uint16_t code, uint8_t locus = 0);
// The fault a failing disk gives in op: a write fault where the call
// changed the disk (data, a directory entry, attributes), else a read fault.
uint16_t hosted_fault_of(DosOp op);
// Gives the next hosted_fail a reason for dos_get_refusal (DOS_REFUSAL_...).
void hosted_note_refusal(uint8_t reason);
// Records a critical error of DOS's code for dos_take_critical_error, as
// DOS's handler would see it before failing the call with 83; only the
// failure seam raises one on these hosts.
void hosted_note_critical_error(uint8_t code);
// Back to the answer of a fresh process: no error.
void hosted_error_reset(void);

// --- paths (dos_walk.cpp) ---
enum ResolveMode : uint8_t {
    RESOLVE_EXISTING,  // the last component must exist
    RESOLVE_CREATE,    // the last component may be new (then spelt upper case)
    RESOLVE_PARENT,    // only the directory is looked up; the last component is returned as given
    RESOLVE_DIRECTORY, // as RESOLVE_EXISTING, for a directory: a link (a reparse point) as the
                       // last name is followed
};

// Maps a DOS path onto the host's tree (dos_walk.cpp, over the host's
// primitives below). 0, or a DOS error code (2, 3, 15, or 5 for a name the
// host refuses, a link it will not follow, a last component that is a link,
// or a held directory its name no longer leads to). parse_flags:
// DOS_PARSE_OPEN for an open or create, which DOS answers otherwise for some
// names (dos_path_parse.h).
struct DosPath;
struct LinkFacts;
uint16_t hosted_resolve(const char *dos_path, ResolveMode mode, HostPath *out,
                        uint8_t parse_flags = 0);

// --- the walk's host primitives (each host's dos_path.cpp) ---
// What a lookup found of an entry: whether it is a directory (a link to one
// counting as one) and whether it is a link itself.
struct WalkEntry {
    bool directory;
    bool link;
};
constexpr uint16_t HOST_WALK_MISSING = 0xFFFF; // no entry of that name
// Sets out (cleared by the walk) to the directory a parsed path starts
// from, *used its length. 0, or a DOS error code.
uint16_t host_walk_start(const DosPath *parsed, HostPath *out, size_t *used);
// Looks name up in the directory out names and appends the entry's own
// spelling: 0, HOST_WALK_MISSING, or the DOS code of a directory that could
// not be read.
uint16_t host_walk_lookup(HostPath *out, size_t *used, const char *name, size_t length,
                          WalkEntry *entry);
// 0 when name may be looked up at all, else the DOS code, its refusal noted
// (Windows' device names).
uint16_t host_walk_name_refused(const char *name, size_t length);
// Appends the spelling of kept (the entry dos_keep_spelling resolved, or
// null) when it is the entry name in the directory out names; false when it
// is not, or it does not fit.
bool host_walk_append_kept(const HostPath *kept, HostPath *out, size_t *used, const char *name,
                           size_t length);
// Appends name as it is; false when it does not fit.
bool host_walk_append(HostPath *out, size_t *used, const char *name, size_t length);
// What the link just appended to out tells (its directory: the first parent
// characters of its path).
void host_walk_link_facts(const HostPath *out, size_t parent, LinkFacts *facts);
// Where a walk ends: at the start itself (a directory), at the directory of
// the last name, or at an entry found; the host finishes out for its calls.
enum WalkEnd : uint8_t { WALK_AT_START, WALK_AT_PARENT, WALK_AT_ENTRY };
void host_walk_end(HostPath *out, size_t used, WalkEnd end);

// --- the drive mapping (drive_map.cpp, over each host's dos_path.cpp) ---
// Takes KSTPACK_DRIVE_A to _Z once, each made absolute now.
void hosted_drive_startup(void);
// The host directory of drive ('A' to 'Z'): the program's mapping
// (dos_map_drive), else KSTPACK_DRIVE_X's; null or empty for none.
const HostChar *hosted_drive_root(char drive);
// The same without trailing separators (*length characters; 0 for the
// host's root), or null when the drive is not mapped.
const HostChar *hosted_drive_root_trimmed(char drive, size_t *length);
// True when the program made drive absent (dos_map_drive with no directory).
bool hosted_drive_mapped_away(char drive);
// answered by each host:
// The host name value made absolute now (a copy from malloc), or null.
HostChar *host_absolute_copy(const char *value);
// The host name value as it is, for a read of the environment as it goes
// (room of the host's own, until the next call), or null when it does not
// fit.
const HostChar *host_name_now(const char *value);
// The directory a mapping names, made absolute now, into *root (from
// malloc). 0, or a DOS error code (3 for no directory).
uint16_t host_mapping_root(const char *directory, HostChar **root);
// Whether drive is one of the host's own (Windows' drive letters; none on
// Linux) when nothing maps it.
bool host_drive_own(char drive);

// --- host text files (host_text.cpp, over each host's host_text.cpp) ---
// The host path of a host file's name: a DOS path (host_names_dos_path)
// through the walk, any other name as the host takes it (host_own_path).
// 0, or a DOS error code; the walk's refusal is taken back, as no service
// failed.
uint16_t hosted_text_path(const char *name, ResolveMode mode, HostPath *out);
// Whether a host file's name is a DOS path: on Linux one with a drive
// letter, on Windows one on a drive the program mapped.
bool host_names_dos_path(const char *name);
// A name that is no DOS path, as the host's own path. 0, or a DOS error
// code (a name the host refuses noted as a refusal).
uint16_t host_own_path(const char *name, HostPath *out);
// One side of host_text_same: a host name, or a DOS path whatever its form
// when dos, into out. 0, or a DOS error code.
uint16_t host_comparison_side(const char *name, bool dos, HostPath *out);
// Whether the two paths name one file, there or not: 1, 0, or -1 with the
// DOS error code in *error.
int16_t host_same_entry(const HostPath *a, const HostPath *b, uint16_t *error);
// Appends the length bytes of line in one write at the end of the file,
// made when missing, refused behind a link or with a second name, and
// opened denying other writers. 0, or a DOS error code.
uint16_t host_append_write(const HostPath *host, const char *line, size_t length);
// Creates the file, which must not be there, holding text (length bytes)
// and HOST_LINE_END. 0, or a DOS error code.
uint16_t host_create_write(const HostPath *host, const char *text, size_t length);

// --- the dry run's keys (dry_keys.cpp, over each host's disk_dry.cpp) ---
// The key of the entry host names. 0, or a DOS error code.
uint16_t host_key_of(const HostPath *host, char *key);
// The key of the directory host names (a RESOLVE_PARENT walk), without a
// trailing separator. 0, or a DOS error code.
uint16_t host_directory_key(const HostPath *host, char *key);
// Whether two directories lie on one volume (on Linux one file system);
// true where it cannot be told.
bool host_same_volume(const HostPath *source, const HostPath *target);
// Whether other programs' opens of the existing file host names let a
// delete, rename or attribute change through: 0, or a DOS error code.
uint16_t host_sharing_allows_change(const HostPath *host);

// --- attributes (dos_attr.cpp, over each host's dos_attr.cpp) ---
// The DOS attribute byte of the entry host names. 0, or a DOS error code.
uint16_t host_attributes_of(const HostPath *host, uint8_t *attributes);
// Gives the entry host names the attributes DOS's rules let through, once
// no other open stands in the way. 0, or a DOS error code.
uint16_t host_set_attributes(const HostPath *host, uint16_t attributes);

// --- the held directories (held_dir.cpp, over each host's held_dir.cpp) ---
constexpr int HOST_HELD_MAX = 4;
// The held directory that holds the last name of parsed, or -1.
int held_directory_of(const DosPath *parsed);
// Holds the directory host names as number which: 0, HOST_WALK_MISSING
// when there is nothing to hold (gone, or out of reach), or the DOS code of
// the failure, its refusal noted.
uint16_t host_hold_directory(const HostPath *host, int which);
// Lets go of the directory held as number which.
void host_let_go_directory(int which);
// Where a lookup reached the held directory which by name (out->path, *used
// long): 0 once the name is shown to lead to the directory held (out may
// then name it another way), else access denied, its reason noted.
uint16_t held_directory_enter(int which, HostPath *out, size_t *used);
// Access denied for a held directory that its name no longer leads to.
uint16_t held_directory_moved(void);

// What a host found of a link met among the directories of a path (on
// Linux a symbolic link, on Windows a reparse point: a symbolic link or a
// junction), for the rule of link_rule.cpp.
struct LinkFacts {
    bool leads_out;      // where it leads lies outside the drive's real directory,
                         // or could not be told, or the path is on no drive
    bool link_trusted;   // the link belongs to the run's own account or the system's
    bool holder_trusted; // so does the directory that holds it
};
// 0 when the walk may follow the link, else access denied, its refusal
// (DOS_REFUSAL_FOREIGN_LINK) noted for the failure.
uint16_t hosted_link_answer(const LinkFacts *facts);
// The refusal noted for the next failure (hosted_note_refusal), taken back:
// for a host file's call, whose failure never becomes the extended error.
uint8_t hosted_take_refusal(void);

// --- find first (dos_find.cpp) ---
// The entry find first settles on: of the matches, the one spelt exactly as
// asked, else the first in byte order, so the choice never depends on the
// order of the directory.
struct FindChoice {
    char pattern[11];   // the last component as 8.3 fields
    const char *wanted; // the last component as given
    bool exact_wanted;  // it has no wildcard
    uint16_t attribute_mask;
    bool have;
    bool exact; // the choice is spelt as asked: the search can stop
    char name[256];
    const char *after; // find next: only names after this one, in byte order
    const char *skip;  // find next: the exact name find first gave, or ""
};
// Begins a search for last (the last DOS name of the path, which may hold
// wildcards) with find first's attribute mask.
void hosted_find_start(FindChoice *choice, const char *last, uint16_t attribute_mask);
// True when the entry name matches and would be the choice if its
// attributes let it show; *exact tells that it is spelt as asked.
bool hosted_find_weighs(const FindChoice *choice, const char *name, bool *exact);
// Takes the entry that hosted_find_weighs let through, unless its
// attributes hide it from the mask: true when it is the choice now.
bool hosted_find_offer(FindChoice *choice, const char *name, bool exact, uint8_t attributes);
// After a find first that found choice: what find next goes on from (the
// path and mask, and the entries given so far). Find next is a find first
// of the same path and mask that weighs only the entries after them: the
// choice in byte order after the last one given, never the exact one that
// came first.
void hosted_find_remember(const char *path, uint16_t attribute_mask, const FindChoice *choice);

// What the host tells of the entry find first chose.
struct HostFound {
    uint8_t attributes;
    uint16_t time, date; // DOS packed
    uint32_t size;
};
// Weighs every entry of the directory host names (a RESOLVE_PARENT walk)
// with hosted_find_weighs and hosted_find_offer, but for those whose key
// (hosted_entry_key in directory_key) hidden tells to pass over, and gives
// what the choice is. 0, or the DOS code of the failure (no more files when
// nothing was chosen).
uint16_t host_find_choose(const HostPath *host, const char *directory_key,
                          bool (*hidden)(const char *key), FindChoice *choice, HostFound *found);
// The dry run's key of the entry name in the directory directory_key keys:
// false when it does not fit.
bool hosted_entry_key(const char *directory_key, const char *name, char *key);

// Points the DTA back at the process's own area.
void hosted_dta_reset(void);
// Leaves find first's record of the entry name (an 8.3 name) in the DTA,
// with its attribute byte, DOS packed time and date, and size.
void hosted_fill_find_record(const char *name, uint8_t attributes, uint16_t time, uint16_t date,
                             uint32_t size);

// --- the runtime's exit and output (runtime.cpp) ---
// Before text of its own on stderr: ends a progress line that standard
// output left open where both streams share one place.
void hosted_error_line_start(void);

// --- the timer tick and the busy loop (bios_clock.cpp) ---
constexpr uint64_t HOSTED_TICKS_PER_DAY = 1573040; // 18.2065 Hz over 86,400 s
constexpr uint64_t HOSTED_MICROSECONDS_PER_DAY = 86400ull * 1000000ull;

// --- the heaps (heap.cpp) ---
// The capacities platform_set_heap_limits set last.
void hosted_heap_limits(uint32_t *near_bytes, uint32_t *far_bytes);

// --- the emulated screen (screen_memory.cpp, video_bios.cpp) ---
constexpr int HOSTED_SCREEN_COLUMNS = 80;
// The emulated video memory from segment:0000 as 16-bit cells (character low,
// attribute high), or null outside B000h-C7FFh; and its reset to blank cells.
uint16_t *hosted_video_cells(uint16_t segment);
void hosted_video_memory_reset(void);
// Rows of the emulated text screen: the BIOS rows byte plus one, at least 25.
uint8_t hosted_video_rows(void);
// Shows the rows of the monochrome and the colour screen that hold text,
// before the process ends.
void hosted_show_screens(void);

// --- the seams of the test variant (fail_inject.cpp, test_settings.cpp;
// no_seams.cpp in the programs that ship) ---
// Start-up: the test-only settings of the environment, in the test variant
// of the platform; the programs that ship read none and do nothing here.
void hosted_test_settings(void);
// The test variant's settings one by one: KSTPACK_NEAR_HEAP and
// KSTPACK_FAR_HEAP (bytes; a malformed one is reported on stderr and
// ignored), KSTPACK_FAIL (as platform_fail_call), KSTPACK_TICKS=step (every
// read of the tick finds the next one).
void hosted_heap_settings(void);
void hosted_fail_settings(void);
void hosted_clock_settings(void);
// The DOS code armed by platform_fail_after_create for this create, after
// its file was made (recorded as nothing yet), or 0.
uint16_t hosted_late_create_failure(void);
