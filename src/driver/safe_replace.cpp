// SPDX-License-Identifier: MIT
// The replacement through the Fido file's packed copy and its recovery.
#include "driver/safe_replace.h"

#include <cstring>

#include "driver/failure_report.h"
#include "filelayer/file_ops.h"
#include "filelayer/retry.h"
#include "host_traits.h" // this build's host: HOST_KEEPS_PERMISSIONS
#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/runtime.h"

namespace {

constexpr uint16_t COPY_BUFFER_MAX = 32768;
constexpr uint16_t COPY_BUFFER_STEP = 2048;
constexpr uint16_t COPY_BUFFER_MIN = 256;
// The attribute bits a file may be given; directory and volume bits are not.
constexpr uint16_t SETTABLE_ATTRIBUTES =
    DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;

// The largest block worth taking: the free near heap up to 32768 bytes, in
// multiples of 2048 above 2048, halved while the heap cannot give it.
uint8_t *take_copy_buffer(uint16_t *size) {
    *size = near_free_size();
    if (*size > COPY_BUFFER_MAX) *size = COPY_BUFFER_MAX;
    if (*size > COPY_BUFFER_STEP) *size = static_cast<uint16_t>(*size - *size % COPY_BUFFER_STEP);
    for (;;) {
        uint8_t *buffer = static_cast<uint8_t *>(near_alloc(*size));
        if (buffer || *size <= COPY_BUFFER_MIN) return buffer;
        *size = static_cast<uint16_t>(*size / 2);
    }
}

enum CopyResult : uint8_t { COPY_DONE, COPY_NO_BUFFER, COPY_READ_FAILED, COPY_WRITE_FAILED };

// Copies from one handle to the other until a block shorter than the
// buffer; after a failed read or write its cause is in *failure.
CopyResult copy_blocks(int16_t from, int16_t to, RunFailure *failure) {
    uint16_t size = 0;
    uint8_t *buffer = take_copy_buffer(&size);
    if (!buffer) return COPY_NO_BUFFER;
    CopyResult result = COPY_DONE;
    int32_t block = size; // before the first read the previous block counts as full
    while (result == COPY_DONE && block == size) {
        block = read_retry(from, buffer, size, failure);
        if (block < 0)
            result = COPY_READ_FAILED;
        else if (write_retry(to, buffer, static_cast<uint16_t>(block), failure) < 0)
            result = COPY_WRITE_FAILED;
    }
    near_release(buffer);
    return result;
}

// After a failure before the Fido file was deleted: both handles closed and
// the copy removed, so that the Fido file is as it was and nothing is left.
void abandon_copy(int16_t source_handle, int16_t held, const char *copy) {
    file_close(source_handle);
    file_close(held);
    file_delete(copy);
}

// --keep-previous: the unpacked Fido file is renamed to its previous
// file's name (fido_names.h) in place of its delete.
bool keep_previous = false;

// Clears the way for target's previous file at previous (FILE_PATH_ROOM):
// the one kept the night before is deleted, with the checks of any delete
// (a read-only one, or one another program holds, is refused). 0, or -1
// said on stderr, nothing changed.
int16_t clear_previous(const char *target, char *previous) {
    if (previous_file_path(target, previous) < 0) {
        report_failure("keep the previous file of", target, failure_of(DOSERR_PATH_NOT_FOUND));
        return -1;
    }
    RunFailure failure;
    if (file_delete(previous, &failure) < 0 && failure.code != DOSERR_FILE_NOT_FOUND) {
        report_failure("replace the previous file kept as", previous, failure);
        return -1;
    }
    return 0;
}

constexpr uint8_t READ_DENY_ALL = 0x10;

// Whether target may be renamed as it would be deleted: DOS renames a
// read-only file but would not delete it, so that is refused; and a file
// another program holds open (which neither is granted) is found before
// the previous file makes way for it. 0, or -1 with the cause in *failure;
// a target already gone is let through.
int16_t may_retire(const char *target, RunFailure *failure) {
    uint16_t attributes = 0;
    if (file_get_attributes(target, &attributes, failure) < 0)
        return failure->code == DOSERR_FILE_NOT_FOUND ? 0 : -1;
    if (attributes & DOS_ATTR_READONLY) {
        *failure = failure_of_at(DOSERR_ACCESS_DENIED, target);
        return -1;
    }
    int16_t probe = file_open(target, READ_DENY_ALL, failure);
    if (probe < 0) return failure->code == DOSERR_FILE_NOT_FOUND ? 0 : -1;
    file_close(probe);
    return 0;
}

// The step that takes target out of the way of its packed copy: its delete,
// or with --keep-previous its rename to previous (cleared by
// clear_previous). 0 when target is gone (or already was), else -1 with
// the cause in *failure.
int16_t retire_original(const char *target, const char *previous, RunFailure *failure) {
    return keep_previous ? file_rename(target, previous, failure) : file_delete(target, failure);
}

// Closes the held original; false (said on stderr) when the entry at target
// is no longer the file that was read, as it was read. Asked while it is
// still held, so that on Linux and Windows the name must hold this very
// file, unwritten (its size and full-resolution times), and the delete that
// follows removes only that file; DOS compares size, date and time. One
// that is gone is no change: the delete finds nothing to do.
bool original_still_there(HeldOriginal *original, const char *target) {
    if (!original || original->handle < 0) return true;
    DosFileMark mark = {original->size, original->time, original->date};
    RunFailure failure;
    int16_t answer = file_unchanged(original->handle, target, &mark, &failure);
    file_close(original->handle);
    original->handle = -1;
    if (answer == DOS_FILE_SAME || answer == DOS_FILE_GONE) return true;
    if (answer < 0)
        report_failure("look again at", target, failure);
    else
        report_line("cannot replace %s: it changed while it was packed; run again", target);
    return false;
}

} // namespace

int16_t entry_present(const char *path, RunFailure *failure) {
    if (file_exists(path, failure) != 0xFF) return 1;
    uint16_t code = failure->code;
    return code == DOSERR_FILE_NOT_FOUND || code == DOSERR_PATH_NOT_FOUND ||
                   code == DOSERR_NO_MORE_FILES
               ? 0
               : -1;
}

int16_t create_packed_copy(const char *target, char *copy) {
    if (packed_copy_path(target, copy) < 0) {
        report_failure("place a packed copy beside", target, failure_of(DOSERR_PATH_NOT_FOUND));
        return -1;
    }
    // The copy is made with create new: its name taken means another pack
    // of this file holds its own copy there, and a plain create would cut it.
    // A copy that could not be deleted is held by another process as well.
    // (The pack holds the Fido file open, so no other pack can have deleted
    // it and left this copy the only one.)
    RunFailure failure;
    if (file_delete(copy, &failure) < 0 && failure.code != DOSERR_FILE_NOT_FOUND &&
        failure.code != DOSERR_PATH_NOT_FOUND) {
        report_failure("create", copy, failure);
        return -1;
    }
    // Compatibility mode, so that this pack may rename it once it lets go.
    int16_t held = file_create_new(copy, 0, &failure);
    if (held < 0) {
        if (failure.code == DOSERR_FILE_EXISTS)
            report_copy_in_use(copy);
        else
            report_failure("create", copy, failure);
    }
    return held;
}

void abandon_packed_copy(int16_t held, const char *copy) {
    abandon_copy(-1, held, copy);
}

int16_t put_copy_in_place(const char *copy, int16_t held, const char *target,
                          HeldOriginal *original, const char *source, int16_t source_handle) {
    // The copy takes the Fido file's owner, group and permissions before it
    // takes its name: packed by root, the host's own account must still
    // be able to write it. A refusal keeps the Fido file as it was; a Fido
    // file gone meanwhile has none to give, and the delete below takes it
    // as deleted.
    RunFailure failure;
    if (HOST_KEEPS_PERMISSIONS && file_copy_permissions(target, held, &failure) < 0 &&
        failure.code != DOSERR_FILE_NOT_FOUND) {
        abandon_copy(source_handle, held, copy);
        report_failure("give the packed copy the owner and permissions of", target, failure);
        return -1;
    }

    // Written through to the disk before the Fido file goes: from the delete
    // on, the copy is what a crash leaves.
    if (file_commit(held, &failure) < 0) {
        abandon_copy(source_handle, held, copy);
        report_failure("commit", copy, failure);
        return -1;
    }

    // The packed file goes under the name the host's side knows it by.
    dos_keep_spelling(target);
    // The delete needs the original closed (DOS refuses to delete a file
    // open in a sharing mode, even by its holder): closed now, with nothing
    // slow before the delete, and looked at once more, so that a node that
    // wrote it in between does not lose what it wrote.
    if (!original_still_there(original, target)) {
        abandon_copy(source_handle, held, copy);
        return -1;
    }
    // The night before's previous file makes room for tonight's only once
    // the rename looks sure to be granted: a refusal leaves both.
    char previous[FILE_PATH_ROOM] = "";
    if (keep_previous) {
        if (may_retire(target, &failure) < 0) {
            abandon_copy(source_handle, held, copy);
            report_failure("replace", target, failure);
            return -1;
        }
        if (clear_previous(target, previous) < 0) {
            abandon_copy(source_handle, held, copy);
            return -1;
        }
    }
    // A Fido file already gone (another pack of it got there first) is as
    // good as deleted; throwing the copy away would leave neither. A
    // read-only one is refused, as DOS refuses it.
    if (retire_original(target, previous, &failure) < 0 && failure.code != DOSERR_FILE_NOT_FOUND) {
        abandon_copy(source_handle, held, copy);
        report_failure("replace", target, failure);
        return -1;
    }

    // No call by name touches a file this pack holds open: with SHARE, DOS
    // grants a rename, delete or attribute change of a file the caller alone
    // holds in compatibility mode, but closes the caller's handles to it
    // first. The copy was held until the Fido file was gone, so that no
    // other pack took it for an unfinished one and deleted it; from here on
    // it is safe unheld: every pack deletes a copy only while it holds the
    // Fido file open, and one that finds the Fido file missing puts the
    // copy in place, as this one does.
    file_close(held);
    if (file_rename(copy, target, &failure) < 0) {
        file_close(source_handle);
        // Unheld, the copy beside a missing Fido file looks to another pack
        // as a crash leaves it, and that pack may have put it in place.
        RunFailure look;
        if (failure.code == DOSERR_FILE_NOT_FOUND && entry_present(copy, &look) == 0 &&
            entry_present(target, &look) == 1)
            report_copy_taken(copy, target);
        else // the next run renames the kept copy into place
            report_rename_failed(copy, target, failure, true);
        return -1;
    }
    file_close(source_handle);
    // The packed file takes the attributes of the file it was written as
    // (tmp.cfg, or the copy itself), plus archive.
    uint16_t attributes = 0;
    if (file_get_attributes(source ? source : target, &attributes) == 0)
        file_set_attributes(target, (attributes | DOS_ATTR_ARCHIVE) & SETTABLE_ATTRIBUTES);
    if (source) file_delete(source);
    if (keep_previous) report_log_note("kept the previous file as %s", previous);
    return 0;
}

void replace_keep_previous(bool on) {
    keep_previous = on;
}

bool replace_keeps_previous(void) {
    return keep_previous;
}

int16_t replace_file_safely(const char *source, int16_t source_handle, const char *target,
                            HeldOriginal *original) {
    // The copy is read through the handle kept since tmp.cfg was written, so
    // that a packer of another tree in this directory cannot put other data
    // under that name in between.
    uint16_t time = 0, date = 0;
    RunFailure failure;
    if (file_seek(source_handle, 0, DOS_SEEK_SET, &failure) != 0) {
        file_close(source_handle);
        report_failure("read", source, failure);
        return -1;
    }
    bool have_time = file_get_file_time(source_handle, &time, &date) == 0;

    char copy[FILE_PATH_ROOM];
    int16_t held = create_packed_copy(target, copy);
    if (held < 0) {
        file_close(source_handle);
        return -1;
    }
    CopyResult copied = copy_blocks(source_handle, held, &failure);
    if (copied != COPY_DONE) {
        if (copied == COPY_NO_BUFFER) failure = failure_of(DOSERR_INSUFFICIENT_MEMORY);
        abandon_copy(source_handle, held, copy);
        if (copied == COPY_READ_FAILED)
            report_failure("read", source, failure);
        else
            report_failure(copied == COPY_WRITE_FAILED ? "write" : "copy to", copy, failure);
        return -1;
    }
    // The copy carries tmp.cfg's date and time; its attributes follow once
    // it is in place.
    if (have_time) file_set_file_time(held, time, date);
    return put_copy_in_place(copy, held, target, original, source, source_handle);
}
