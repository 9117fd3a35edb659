// SPDX-License-Identifier: MIT
// What the hosted builds (Linux, Windows) share among their parts, and the
// few calls each host answers from its own system for that shared code. Not
// for the program's subsystems; no system header is needed to use it.
#pragma once

#include <cstddef>
#include <cstdint>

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
int dos_fail(uint16_t code, uint8_t locus = 0);
// The fault a failing disk gives in op: a write fault where the call
// changed the disk (data, a directory entry, attributes), else a read fault.
uint16_t dos_fault_of(DosOp op);
// Gives the next dos_fail a reason for dos_get_refusal (DOS_REFUSAL_...).
void dos_note_refusal(uint8_t reason);
// Records a critical error of DOS's code for dos_take_critical_error, as
// DOS's handler would see it before failing the call with 83; only the
// failure seam raises one on these hosts.
void dos_note_critical_error(uint8_t code);
// Back to the answer of a fresh process: no error.
void dos_error_reset(void);

// --- paths (each host's dos_path.cpp) ---
enum ResolveMode : uint8_t {
    RESOLVE_EXISTING,  // the last component must exist
    RESOLVE_CREATE,    // the last component may be new (then spelt upper case)
    RESOLVE_PARENT,    // only the directory is looked up; the last component is returned as given
    RESOLVE_DIRECTORY, // as RESOLVE_EXISTING, for a directory: a link (a reparse point) as the
                       // last name is followed
};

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
// The refusal noted for the next failure (dos_note_refusal), taken back:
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

// Points the DTA back at the process's own area.
void dos_dta_reset(void);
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
uint16_t dos_late_create_failure(void);
