// SPDX-License-Identifier: MIT
// The record-by-record copy of the Fido file into tmp.cfg, or straight into
// its packed copy beside it.
#include "driver/fido_pack.h"

#include "driver/drop_reason.h"
#include "driver/failure_report.h"
#include "driver/fido_record.h"
#include "driver/safe_replace.h"
#include "filelayer/buf_file.h"
#include "filelayer/file_ops.h"
#include "hostcfg/host_config.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/runtime.h"
#include "stream_buffers.h" // per platform

namespace {

constexpr uint16_t PACK_INPUT_FLAGS = BF_READ | BF_DENY_WRITE;                 // 0x20
constexpr uint16_t PACK_OUTPUT_FLAGS = BF_READWRITE | BF_CREATE | BF_DENY_ALL; // 0x1A
constexpr uint16_t PACK_OUTPUT_BUFFER = STREAM_PACK_BUFFER;
constexpr uint16_t PACK_INPUT_BUFFER = STREAM_FIDO_BUFFER;
constexpr uint16_t PACK_INPUT_LIMIT = STREAM_FIDO_LIMIT;
constexpr uint16_t PACK_TRAILER_BLOCK = 1024;
// The removal lines' block when the near heap has room for it; the trailer's
// block otherwise. On DOS each write costs the kernel's path through its
// buffers, whatever its size; on Linux a block larger than the C library's
// buffer goes out in one write.
constexpr uint16_t PACK_LINES_BLOCK = STREAM_LINES_BUFFER;

// Removal lines gathered into one block and written together, where standard
// output is no terminal: a write per line was a system call per dropped
// record (two on DOS). The bytes are the same. On a terminal each line goes
// out at once, so that it shows before anything else the run says there.
struct RemovalLines {
    char *heap_block; // PACK_LINES_BLOCK bytes of the near heap, or null
    char *text;       // heap_block, or the trailer's block until the records are done
    uint16_t room;
    uint16_t used;
    bool on_terminal;
};

// The two files of one pack. The output is tmp.cfg, or the packed copy
// beside the Fido file itself, held as held_copy (see open_output).
struct PackFiles {
    BufFile input;
    BufFile output;
    const char *input_path;
    const char *output_path;
    int16_t held_copy; // -1 when the output is tmp.cfg
    char copy[FILE_PATH_ROOM];
    RemovalLines lines;
};

// Writes out the gathered removal lines: before any other line of the run,
// so that they keep their order with it where both reach one file.
void write_removal_lines(RemovalLines *lines) {
    if (lines->used != 0) rt_print_text(lines->text, lines->used);
    lines->used = 0;
}

void add_removal_line(RemovalLines *lines, const FidoConfRecord *record) {
    if (lines->used > lines->room - FIDO_REMOVAL_LINE_ROOM) write_removal_lines(lines);
    lines->used = static_cast<uint16_t>(
        lines->used + compose_removal_line(record, lines->on_terminal, lines->text + lines->used));
    if (lines->on_terminal) write_removal_lines(lines);
}

// A read that must deliver every byte; a short one means the file ends early.
bool read_whole(PackFiles *files, void *destination, uint16_t count) {
    RunFailure failure;
    int32_t n = buf_read(destination, count, &files->input, &failure);
    if (n == count) return true;
    write_removal_lines(&files->lines);
    report_failure("read", files->input_path,
                   n < 0 ? failure : failure_of_condition(FK_SHORT_READ));
    return false;
}

// The next record where it lies in the input's buffer, or read whole into
// copy; null after a failure, said on stderr.
const FidoConfRecord *next_record(PackFiles *files, FidoConfRecord *copy) {
    const uint8_t *bytes = buf_view(&files->input, FIDO_RECORD_SIZE);
    if (bytes) return reinterpret_cast<const FidoConfRecord *>(bytes);
    return read_whole(files, copy->bytes, FIDO_RECORD_SIZE) ? copy : nullptr;
}

bool write_checked(PackFiles *files, const void *source, uint16_t count) {
    RunFailure failure;
    if (buf_write(source, count, &files->output, &failure) == 0) return true;
    write_removal_lines(&files->lines);
    report_failure("write", files->output_path, failure);
    return false;
}

// The create makes tmp.cfg empty, but opens it in its sharing mode only after
// closing it again; in between, a packer of another tree sharing this
// directory may have written its data there, which would then trail ours.
// Now that tmp.cfg is held deny-all, whatever it holds is cut away.
bool start_empty(BufFile *output, RunFailure *failure) {
    int32_t length = buf_seek(output, 0, 2, failure);
    if (length == 0) return true;
    return length > 0 && buf_seek(output, 0, 0, failure) == 0 &&
           file_write(output->handle, output, 0, failure) == 0;
}

// Header, records and trailing bytes into tmp.cfg, then the kept count.
bool copy_kept_records(PackFiles *files, uint16_t num_conferences, ConfBitmap *bitmap,
                       PackCounts *counts) {
    char block[PACK_TRAILER_BLOCK];
    RemovalLines *lines = &files->lines;
    lines->text = lines->heap_block ? lines->heap_block : block;
    lines->room = lines->heap_block ? PACK_LINES_BLOCK : PACK_TRAILER_BLOCK;
    lines->used = 0;
    uint8_t word[2];
    if (!read_whole(files, word, 2) || !write_checked(files, word, 2)) return false;
    if (!read_whole(files, word, 2) || !write_checked(files, word, 2)) return false;
    uint16_t count = static_cast<uint16_t>(word[0] | (word[1] << 8));

    uint16_t kept = 0;
    FidoConfRecord copy;
    // Asked once: a terminal's answer takes a system call, and a pack may
    // print tens of thousands of removal lines.
    lines->on_terminal = rt_isatty(1) != 0;
    // Each drop explained (on stderr under -v, in the log with --log) after
    // the removal lines before it, so that the two streams keep their order.
    bool explained = report_notes_wanted();
    for (uint32_t i = 0; i < count; ++i) {
        const FidoConfRecord *record = next_record(files, &copy);
        if (!record) return false;
        uint16_t number = fido_record_number(record);
        if (number < num_conferences && bitmap_test(bitmap, number)) {
            if (!write_checked(files, record->bytes, FIDO_RECORD_SIZE)) return false;
            ++kept;
            ++counts->kept;
            bitmap_clear(bitmap, number); // a later record of it is a duplicate
        } else {
            add_removal_line(lines, record);
            if (explained) {
                write_removal_lines(lines);
                explain_drop(record, num_conferences);
            }
            ++counts->removed;
        }
    }
    write_removal_lines(lines);

    RunFailure failure;
    for (;;) {
        int32_t n = buf_read(block, PACK_TRAILER_BLOCK, &files->input, &failure);
        if (n < 0) {
            report_failure("read", files->input_path, failure);
            return false;
        }
        if (n == 0) break;
        if (!write_checked(files, block, static_cast<uint16_t>(n))) return false;
    }

    // Written out before the seek, which would otherwise drop a failed
    // write-back of the buffer without a word.
    if (buf_flush(&files->output, &failure) < 0) {
        report_failure("write", files->output_path, failure);
        return false;
    }
    if (buf_seek(&files->output, FIDO_COUNT_OFFSET, 0, &failure) != FIDO_COUNT_OFFSET) {
        report_failure("seek in", files->output_path, failure);
        return false;
    }
    uint8_t kept_word[2] = {static_cast<uint8_t>(kept & 0xFF), static_cast<uint8_t>(kept >> 8)};
    return write_checked(files, kept_word, 2);
}

// Where the packed records go. When tmp.cfg's directory and the Fido file's
// lie on one device, tmp.cfg would only end up beside the Fido file; the
// records are written there at once, into its packed copy made new beside it and
// held from its create until the Fido file is gone, so that they are
// written once and never lie unheld under a name another packer shares
// (tmp.cfg would have to be closed before its rename, under SHARE, and a
// packer of another tree could take it meanwhile). Otherwise tmp.cfg in
// the current directory takes them, for the copy into place. false after a
// failure, said on stderr.
bool open_output(PackFiles *files, const char *fido_config_path) {
    files->held_copy = -1;
    RunFailure failure;
    if (file_one_device(PACK_OUTPUT_NAME, fido_config_path)) {
        int16_t held = create_packed_copy(fido_config_path, files->copy);
        if (held < 0) return false;
        files->output_path = files->copy;
        if (buf_open_dup(held, BF_READWRITE, &files->output, &failure) < 0) {
            abandon_packed_copy(held, files->copy);
            report_failure("create", files->copy, failure);
            return false;
        }
        files->held_copy = held;
        return true;
    }
    files->output_path = PACK_OUTPUT_NAME;
    if (buf_open(PACK_OUTPUT_NAME, PACK_OUTPUT_FLAGS, &files->output, &failure) < 0) {
        report_failure("create", PACK_OUTPUT_NAME, failure);
        return false;
    }
    if (!start_empty(&files->output, &failure)) {
        buf_close(&files->output);
        report_failure("empty", PACK_OUTPUT_NAME, failure);
        return false;
    }
    return true;
}

// After a failure of the pack: what was written stays in tmp.cfg, or the
// copy beside the Fido file is removed, leaving that file as it was.
void abandon_output(PackFiles *files) {
    buf_close(&files->output);
    if (files->held_copy >= 0) abandon_packed_copy(files->held_copy, files->copy);
}

// Writes out what is buffered and closes the buffered output, keeping the
// file open as *kept for its way into place: tmp.cfg deny-all through a
// second handle, or the copy through the handle held since its create. true
// when all of it was written. tmp.cfg is not committed: the copy made from
// it is, and that copy is what a crash leaves to recover from.
bool finish_output(PackFiles *files, int16_t *kept) {
    RunFailure failure;
    if (buf_flush(&files->output, &failure) < 0) {
        report_failure("write", files->output_path, failure);
        abandon_output(files);
        return false;
    }
    // Closed and opened again, tmp.cfg could meanwhile be rewritten by a
    // packer of another tree in this directory; a second handle keeps it.
    *kept = files->held_copy >= 0 ? files->held_copy : file_dup(files->output.handle, &failure);
    if (*kept < 0) {
        buf_close(&files->output);
        report_failure("keep open", PACK_OUTPUT_NAME, failure);
        return false;
    }
    if (buf_close(&files->output, &failure) < 0) {
        if (files->held_copy >= 0)
            abandon_packed_copy(*kept, files->copy);
        else
            file_close(*kept);
        report_failure("close", files->output_path, failure);
        return false;
    }
    return true;
}

} // namespace

namespace {

void open_input(const char *fido_config_path, FidoInput *input) {
    if (buf_open(fido_config_path, PACK_INPUT_FLAGS, &input->file, &input->error) < 0) {
        input->state = FIDO_INPUT_FAILED;
        return;
    }
    // What it was when opened, so that the replacement can tell whether it
    // is still the file that was read.
    if (file_get_file_time(input->file.handle, &input->time, &input->date, &input->error) < 0) {
        buf_close(&input->file);
        input->state = FIDO_INPUT_FAILED;
        return;
    }
    input->state = FIDO_INPUT_OPEN;
}

// Looks for the Fido file and opens it when it is there; one that is not
// there leaves the state when_missing.
void look_and_open(const char *fido_config_path, uint8_t when_missing, FidoInput *input) {
    int16_t present = entry_present(fido_config_path, &input->error);
    if (present < 0) {
        input->state = FIDO_INPUT_UNSEEN;
    } else if (present == 0) {
        input->state = when_missing;
    } else {
        open_input(fido_config_path, input);
    }
}

} // namespace

void warn_no_fido_file(const char *fido_config_path) {
    // A host whose line 246 names nothing never packs again, and a status
    // of 0 mails no one: said on stderr, with what is wrong with the line
    // when it cannot name a DOS file at all.
    uint16_t length = 0, bad = 0xFFFF;
    for (; fido_config_path[length]; ++length) {
        unsigned char c = static_cast<unsigned char>(fido_config_path[length]);
        if (bad == 0xFFFF && (c < 0x20 || c == 0x7F)) bad = length;
    }
    char shown[FIDO_VISIBLE_NAME_ROOM];
    visible_name(fido_config_path, length, shown);
    uint16_t room = static_cast<uint16_t>(sizeof host_config.fido_config_path - 1);
    if (bad != 0xFFFF && fido_config_path[bad] == '\n')
        report_line("warning: line 246 of KESTRAN.DAT (%s) holds a line feed without a carriage "
                    "return, so it names no DOS file and nothing was packed; save the file with "
                    "CR LF line ends",
                    shown);
    else if (bad != 0xFFFF)
        report_line("warning: line 246 of KESTRAN.DAT (%s) holds a control character at column "
                    "%u, so it names no DOS file and nothing was packed; correct the path",
                    shown, static_cast<unsigned>(bad + 1));
    else if (host_config_fido_line_length > room)
        report_line("warning: line 246 of KESTRAN.DAT is %u characters long, the host reads "
                    "only the first %u (%s), and no Fido file is there, so nothing was packed; "
                    "give the Fido file a shorter path",
                    static_cast<unsigned>(host_config_fido_line_length),
                    static_cast<unsigned>(room), shown);
    else
        report_line("warning: no Fido file at %s (line 246 of KESTRAN.DAT), so nothing was "
                    "packed; check the path and the drive it lies on",
                    shown);
}

void note_fido_off(void) {
    report_log_note("nothing to pack: Fido is off (line 245 of KESTRAN.DAT)");
}

void fido_input_hold(uint8_t fido_enabled, const char *fido_config_path, FidoInput *input) {
    input->state = FIDO_INPUT_NOT_DUE;
    if (!fido_enabled) return;
    // The Fido file's directory and tmp.cfg's are held from this first look
    // on, so that every later step works where this look found them, and a
    // directory swapped for a link meanwhile is met, not followed.
    if (file_hold_directory(fido_config_path, &input->error) < 0 ||
        file_hold_directory(PACK_OUTPUT_NAME, &input->error) < 0) {
        input->state = FIDO_INPUT_REFUSED;
        return;
    }
    // Not there yet, perhaps only its packed copy is: looked for again once
    // that is settled.
    look_and_open(fido_config_path, FIDO_INPUT_LATER, input);
}

int16_t fido_input_settle(const char *fido_config_path, FidoInput *input) {
    if (input->state == FIDO_INPUT_NOT_DUE) return 0;
    // A device's name (CON, NUL.CFG) names no file in any directory, and
    // the packed copy's name made from it (NUL.$CG) none either: said for
    // the path the sysop wrote, before the copy is looked for.
    if (dos_path_names_device(fido_config_path)) {
        fido_input_close(input);
        RunFailure device = failure_of(DOSERR_ACCESS_DENIED);
        device.refusal = DOS_REFUSAL_DEVICE;
        report_failure("pack", fido_config_path, device);
        return -1;
    }
    if (input->state == FIDO_INPUT_REFUSED) {
        report_failure("pack", fido_config_path, input->error);
        input->state = FIDO_INPUT_NOT_DUE;
        return -1;
    }
    if (settle_packed_copy(fido_config_path, input->state == FIDO_INPUT_OPEN) < 0) {
        fido_input_close(input);
        return -1;
    }
    if (input->state == FIDO_INPUT_LATER) {
        look_and_open(fido_config_path, FIDO_INPUT_NOT_DUE, input);
        if (input->state == FIDO_INPUT_NOT_DUE) {
            warn_no_fido_file(fido_config_path);
            return 0;
        }
    }
    if (input->state == FIDO_INPUT_UNSEEN) {
        report_failure("look for", fido_config_path, input->error);
        input->state = FIDO_INPUT_NOT_DUE;
        return -1;
    }
    return 1;
}

void fido_input_close(FidoInput *input) {
    if (input->state == FIDO_INPUT_OPEN) buf_close(&input->file);
    input->state = FIDO_INPUT_NOT_DUE;
}

int16_t pack_fido_input(uint16_t num_conferences, ConfBitmap *bitmap, const char *fido_config_path,
                        FidoInput *input, PackCounts *counts) {
    if (!bitmap || !bitmap->bits || input->state == FIDO_INPUT_NOT_DUE) return 0;
    if (input->state == FIDO_INPUT_FAILED) {
        // Said now, where the run says what became of the pack.
        report_failure("open", fido_config_path, input->error);
        return -1;
    }

    PackFiles files;
    files.input_path = fido_config_path;
    files.input = input->file;
    // From here the pack owns the handle; input keeps nothing to close.
    input->state = FIDO_INPUT_NOT_DUE;
    if (!open_output(&files, fido_config_path)) {
        buf_close(&files.input);
        return -1;
    }
    // A failed resize closes the file, so it is not merely slower but fatal
    // to the pack: the record has no handle left to read or write.
    if (buf_set_size(&files.output, PACK_OUTPUT_BUFFER) < 0) {
        buf_close(&files.input);
        abandon_output(&files);
        report_failure("get a buffer for", files.output_path,
                       failure_of(DOSERR_INSUFFICIENT_MEMORY));
        return -1;
    }
    if (buf_set_size(&files.input, PACK_INPUT_BUFFER) < 0) {
        abandon_output(&files);
        report_failure("get a buffer for", fido_config_path,
                       failure_of(DOSERR_INSUFFICIENT_MEMORY));
        return -1;
    }
    // The removal lines' block first, then the input, which is most of the
    // bytes moved: it takes what the heap has beyond the output's buffer and
    // the lines'.
    files.lines.heap_block = static_cast<char *>(near_alloc(PACK_LINES_BLOCK));
    buf_grow(&files.input, PACK_INPUT_LIMIT);

    uint32_t removed_before = counts->removed;
    bool copied = copy_kept_records(&files, num_conferences, bitmap, counts);
    if (files.lines.heap_block) near_release(files.lines.heap_block);
    HeldOriginal original{-1, static_cast<uint32_t>(files.input.offset), input->time, input->date};
    // The Fido file stays open deny-write until the replacement deletes it,
    // through a second handle, so that its buffer is free for the copy.
    if (copied) {
        RunFailure failure;
        original.handle = file_dup(files.input.handle, &failure);
        if (original.handle < 0) {
            report_failure("keep open", fido_config_path, failure);
            copied = false;
        }
    }
    buf_close(&files.input);
    if (!copied) {
        abandon_output(&files);
        return -1;
    }
    int16_t kept = -1;
    int16_t result = -1;
    // A pack that dropped nothing rewrites the file as it was: the previous
    // file kept by the last pack that changed it stays the one to undo to,
    // so a second run in a night (or one after a recovery) does not take
    // the night's undo away.
    bool keep_previous = replace_keeps_previous();
    if (keep_previous && counts->removed == removed_before) {
        replace_keep_previous(false);
        report_log_note("nothing was removed, so the previous file beside %s stays as it was",
                        fido_config_path);
    }
    if (finish_output(&files, &kept)) {
        // Beside the Fido file tmp.cfg is not the pack's: one there belongs
        // to another pack, or to an earlier one, or is the Fido file itself.
        if (files.held_copy >= 0)
            result = put_copy_in_place(files.copy, kept, fido_config_path, &original, nullptr, -1);
        else
            result = replace_file_safely(PACK_OUTPUT_NAME, kept, fido_config_path, &original);
    }
    if (original.handle >= 0) file_close(original.handle);
    replace_keep_previous(keep_previous);
    if (result == 0) counts->packed = true;
    return result;
}
