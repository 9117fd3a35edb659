// SPDX-License-Identifier: MIT
// The driver's lines on stderr: why a pack that was due did not happen, and
// the warnings and notes of a run. Every such line leaves through here, so
// the log (run_log.h) gets each one too.
#pragma once

#include <cstdint>

#include "filelayer/file_ops.h"
#include "packed_text.h" // this build's host: PACKED_TEXT_FORMAT
#include "platform/dos_file.h"

// A failure as the driver reports it: the file layer's record, which each
// call gives the driver where the failure is met, so that the clean-up after
// it (closes, deletes of what the step made) may fail in turn and change
// the file layer's last error, never the failure being reported. The line
// and its advice are chosen from the cause (kind, and the critical error's
// code), never from the code alone, which two causes may share; whether the
// refused file is read-only was looked at where the failure was met.
using RunFailure = FileFailure;
// A failure met in another subsystem, which leaves it in the file layer's
// last error (a fatal exit of the host's configuration or the store, the
// store's look again at its files): as FileError holds it now, read_only
// looked up at path.
inline RunFailure failure_left_at(const char *path) {
    RunFailure failure;
    file_failed(&failure, path);
    return failure;
}
// A failure the driver itself finds as DOS would name it (no memory, no room
// for a path): DOS's code, no refusal.
inline RunFailure failure_of(uint16_t code) {
    return RunFailure{code, DOS_REFUSAL_NONE, FK_DOS, 0, 0};
}
// A failure a call of the driver's own met at path (the log, the status
// file, a DOSBox configuration): DOS's code, read_only looked up at path.
RunFailure failure_of_at(uint16_t code, const char *path);
// A cause kept from an earlier failure (the conference store's first one).
inline RunFailure failure_of_cause(FileCause cause) {
    return RunFailure{cause.code, DOS_REFUSAL_NONE, cause.kind, cause.critical, 0};
}
// One of the file layer's own conditions the driver meets itself (a read
// that came short): FK_SHORT_READ, FK_SHORT_WRITE or FK_NO_BUFFER.
RunFailure failure_of_condition(uint8_t kind);

// Writes "kstpack: cannot <action> <path>: <reason>" and a line break, the
// reason being the words for the failure's code; an invalid drive is named
// after the reason ("invalid drive D:"), a read-only file (failure.read_only)
// after it with how to clear the bit, and the platform's refusal after it in
// brackets. Makes no file call: all it says is in failure.
void report_failure(const char *action, const char *path, const RunFailure &failure);
// "kstpack: another pack is running: <copy> is in use", with the advice.
void report_copy_in_use(const char *copy);
// "kstpack: cannot rename <copy> to <target>: <reason>", with "; the packed
// file is kept as <copy>" when the copy holds the new data, and the advice:
// a kept copy is put in place by the next run.
void report_rename_failed(const char *copy, const char *target, const RunFailure &failure,
                          bool kept);
// "kstpack: cannot rename <copy> to <target>: another pack put it in place",
// with the advice to run again: the packed file is there, put by a pack that
// found it beside a missing target, as it would after a crash.
void report_copy_taken(const char *copy, const char *target);
// While on (the driver sets it for the pack, whose failures end in status
// 1), every report_failure line ends with the advice for its code, and
// report_advice gives it for other lines; off, both add nothing.
void report_advice_on(bool on);
// "; run again later" for a cause that passes (another node or pack holds a
// file: cause_passes), "; fix this first" for one that lasts (read-only, a
// link, a damaged or missing file, no memory, a write-protected disk); ""
// while the advice is off.
const char *report_advice(const RunFailure &failure);
// -v: the verbose lines of explain_drop and the notes of report_log_note go
// to stderr too.
void report_set_verbose(bool on);
bool report_is_verbose(void);
// Whether report_log_note writes anywhere: under -v, or while a log is kept.
bool report_notes_wanted(void);
// A note on what the run did that is no failure (why nothing was packed):
// "kstpack: " and the text in the log, and on stderr under -v only.
void report_log_note(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Writes "kstpack: <text>" and a line break, for notes without a DOS reason.
void report_note(const char *text);
// Writes "kstpack: ", the formatted text and a line break; a text longer
// than REPORT_LINE_ROOM - 1 characters is cut.
void report_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A literal format is kept as the host keeps its texts (packed_text.h).
#define report_line(...) report_line(PACKED_TEXT_FORMAT(__VA_ARGS__))
#define report_log_note(...) report_log_note(PACKED_TEXT_FORMAT(__VA_ARGS__))
constexpr unsigned REPORT_LINE_ROOM = 512;
// Writes line (no "kstpack: " added) and a line break, as the usage line, on
// stderr and in the log; a control character in it shows in caret notation
// (visible_text.h), so a line is one line wherever it goes.
void report_plain_line(const char *line);
// Warns that the conference file at path holds only records whole records
// for expected conferences (records < expected), so that the conferences
// from records on read as not Fido and lose their Fido records.
void report_short_conference_file(const char *path, uint32_t records, uint16_t expected);
// Keeps the log (run_log.h) from now on; a fatal exit, which does not come
// back to the run, appends its message and the run line on the way out. A
// name that is a device's keeps no log, after one line on stderr.
void report_log_start(const char *name, bool dry_run);
// Refuses a log that names a file of the run (run_log_check_files): 0, or
// -1 after one line on stderr, the log then kept no more.
int16_t report_log_check(const char *const *paths, uint8_t count);
// Appends the run line to the log, if one is kept (run_log_end).
void report_run_end(int status, bool packed, uint32_t kept, uint32_t removed,
                    const char *fido_path);
// Warns when the platform could not take the sharing locks for a file of the
// run; called once, at the run's end.
void warn_unguarded_sharing(void);
// The room reason_words may write into.
constexpr unsigned REASON_ROOM = 48;
// The words for the failure's cause (dos_reason.h), or for a code without
// words "DOS error N" ("DOS error N (reserved)" for one DOS reserves; a
// critical error's with " (critical error)"),
// written into room.
const char *reason_words(const RunFailure &failure, char (&room)[REASON_ROOM]);
