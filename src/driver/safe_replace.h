// SPDX-License-Identifier: MIT
// Replacing the Fido file so that it is whole at every instant: the packed
// data goes first to KSTPACK.$$$ beside it, which is renamed into place only
// after the old file is deleted. A copy left by an interrupted run is put in
// place, or removed when it is an unfinished one, before the next pack.
#pragma once

#include <cstdint>

constexpr const char *PACKED_COPY_NAME = "KSTPACK.$$$";

// Whether anything is at path: 1 yes, 0 no, -1 when DOS could not tell (the
// cause in FileError); a failed search is no proof that nothing is there.
int16_t entry_present(const char *path);

// Builds the path of KSTPACK.$$$ in target's directory into room (66 bytes).
// 0, or -1 when it would not fit.
int16_t packed_copy_path(const char *target, char *room);

// Before a pack of target: when target is missing and KSTPACK.$$$ lies beside
// it, renames the copy into place and says so on stderr; when both exist,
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

// Puts the complete file source, open for reading as source_handle, in place
// of target: copies it through the handle to KSTPACK.$$$ beside target
// (created new, so that another pack's copy is never cut), with its date
// and time; writes the copy through to the disk; deletes target (a
// read-only one is refused), closes the copy and renames it to target's
// name; closes source_handle, gives target source's attributes plus archive
// and deletes source. No call by name meets a file the pack holds open. The copy goes through the
// handle so that another packer sharing the name source cannot slip its own
// data in between. 0 when target holds the new data; -1 after a failure,
// reported on stderr: target then is as it was, or, when only the final
// rename failed, missing with KSTPACK.$$$ holding the new data.
// original, when not null, is target as it was read (see HeldOriginal); a
// target that changed meanwhile is not replaced (-1, said on stderr).
int16_t replace_file_safely(const char *source, int16_t source_handle, const char *target,
                            HeldOriginal *original = nullptr);
