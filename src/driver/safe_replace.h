// SPDX-License-Identifier: MIT
// Replacing the Fido file so that it is whole at every instant: the packed
// data goes first to its packed copy beside it (FIDO.$CG for FIDO.CFG,
// fido_names.h; written there by the pack, or copied from tmp.cfg), which
// is renamed into place only after the old file is deleted. A copy left by
// an interrupted run is put in place, or removed when it is an unfinished
// one, before the next pack.
#pragma once

#include <cstdint>

#include "driver/failure_report.h"
#include "driver/fido_names.h"

// Whether anything is at path: 1 yes, 0 no, -1 when DOS could not tell;
// *failure holds the search's answer for 0 and -1. A failed search is no
// proof that nothing is there.
int16_t entry_present(const char *path, RunFailure *failure);

// Before a pack of target: when target is missing and its packed copy lies
// beside it, renames the copy into place and says so on stderr; when both exist,
// deletes the stale copy, but only when target_held says that this pack
// holds target open (else it is left), so that no other pack can delete
// target meanwhile and leave the copy the only one. 0 to go on; -1 (reported on stderr) when the
// copy cannot be settled, e.g. because another pack holds it.
int16_t settle_packed_copy(const char *target, bool target_held = true);

// The file that a replacement puts the new data in place of, as it was read:
// held open deny-write (handle) until just before it is deleted, then found
// to be the same file still (its size, time and date), or left alone.
struct HeldOriginal {
    int16_t handle; // -1 once the replacement has closed it
    uint32_t size;
    uint16_t time;
    uint16_t date;
};

// From now on put_copy_in_place renames the unpacked target to its previous
// file beside it (FIDO.~CG for FIDO.CFG, fido_names.h), replacing the one
// kept before, in place of deleting it: a night can be undone.
void replace_keep_previous(bool on);
bool replace_keeps_previous(void);

// Makes target's packed copy beside it, its path into copy (66 bytes), with create
// new, so that another pack's copy is never cut; a stale one is deleted
// first. Only a pack that holds target open may call it. The handle
// (compatibility mode, read and write), or -1 (said on stderr: "another
// pack is running" when the name is taken).
int16_t create_packed_copy(const char *target, char *copy);
// After a failure before target was touched: closes held and deletes copy.
void abandon_packed_copy(int16_t held, const char *copy);

// Puts the complete copy, open as held since create_packed_copy made it, in
// place of target: gives it target's owner and permissions and writes it
// through to the disk; deletes target, or renames it to its previous file
// under replace_keep_previous (a read-only one is refused either way), once
// original, when not null, shows it is still the file that was read;
// closes the copy and renames it to target's name, and gives target the
// attributes of source (or of the copy, without a source) plus archive.
// source, when not null, is the file the copy was made from, open as
// source_handle (else -1): closed once the copy is in place, then deleted.
// No call by name meets a file the pack holds open. 0 when target holds
// the new data; -1 after a failure, reported on stderr: target then is as
// it was and the copy removed, or, when only the final rename failed,
// target is missing with the copy holding the new data.
int16_t put_copy_in_place(const char *copy, int16_t held, const char *target,
                          HeldOriginal *original, const char *source, int16_t source_handle);

// Puts the complete file source, open for reading as source_handle, in place
// of target: copies it through the handle to its packed copy beside target
// (create_packed_copy), with its date and time, and puts the copy in place
// (put_copy_in_place). The copy goes through the handle so that another
// packer sharing the name source cannot slip its own data in between. The
// results are put_copy_in_place's; a target that changed meanwhile is not
// replaced (-1, said on stderr).
int16_t replace_file_safely(const char *source, int16_t source_handle, const char *target,
                            HeldOriginal *original = nullptr);
