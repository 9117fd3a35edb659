// SPDX-License-Identifier: MIT
// Failure and warning lines on stderr and in the log, so that a nightly
// job's record says what went wrong.
#include "driver/failure_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/fatal.h"
#include "driver/dos_reason.h"
#include "driver/drive_setup.h"
#include "driver/run_log.h"
#include "driver/visible_text.h"
#include "filelayer/file_ops.h"
#include "filelayer/retry.h"
#include "host_traits.h" // this build's host: HOST_MAPS_DRIVES, ...
#include "hostcfg/host_config.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/dos_path_parse.h"
#include "platform/dos_system.h"
#include "platform/runtime.h"

namespace {

constexpr int FATAL_STATUS = 99;

bool advice_on = false;
bool verbose = false;

// "kstpack: " and the formatted text, cut to the room of a line.
__attribute__((format(printf, 2, 0))) void format_line(char (&line)[REPORT_LINE_ROOM],
                                                       const char *format, va_list arguments) {
    static const char PREFIX[] = "kstpack: ";
    memcpy(line, PREFIX, sizeof PREFIX);
    vsnprintf(line + sizeof PREFIX - 1, sizeof line - (sizeof PREFIX - 1), format, arguments);
}

// A log that could not be written (error, or 0 when it was) is kept no
// more, and its failure line goes to stderr alone.
void log_written(uint16_t error) {
    if (!error) return;
    const char *name = run_log_name();
    run_log_stop();
    // The pack goes on without its log, so the line gives no advice on it,
    // whether it fails during the pack or after.
    bool advice = advice_on;
    advice_on = false;
    report_failure("write the log", name, failure_of_at(error, name));
    advice_on = advice;
}

void log_line(const char *line) {
    log_written(run_log_line(line));
}

// The line and a line break on stderr, in caret notation: in one write, so
// that it starts on a line of its own where stdout shares its place, and
// in a frame of its own, which spares the DOS stack the room of a second
// line on every other report.
__attribute__((noinline)) void print_visible_line(const char *line) {
    char shown[2 * REPORT_LINE_ROOM];
    size_t length = strnlen(line, REPORT_LINE_ROOM - 1); // as report_line cuts it
    visible_name(line, static_cast<uint16_t>(length), shown);
    rt_eprintf("%s\n", shown);
}

// A fatal exit ends the process from inside the run: its message and the
// run line are written on the way out.
void log_fatal_end(void) {
    if (!run_log_name() || run_log_ended() || !fatal_exit_message) return;
    char line[REPORT_LINE_ROOM];
    snprintf(line, sizeof line, "kstpack: %s", fatal_exit_message);
    log_line(line);
    report_run_end(FATAL_STATUS, false, 0, 0, host_config.fido_config_path);
}

bool separator(char c) {
    return c == '\\' || c == '/';
}

// A log named as a device cannot keep lines: one of DOS's devices (NUL,
// C:\KST\CON, AUX.LOG), which DOS reads as the device in every directory,
// or a name in Windows' device namespace (\\?\..., \\.\...). Each
// program says so alike, whatever its host would make of the name.
bool log_names_device(const char *name) {
    if (separator(name[0]) && separator(name[1]) && (name[2] == '?' || name[2] == '.') &&
        separator(name[3]))
        return true;
    return dos_path_names_device(name);
}

} // namespace

void report_log_start(const char *name, bool dry_run) {
    if (log_names_device(name)) {
        report_line("cannot write the log %s: a device, not a file", name);
        return;
    }
    run_log_start(name, dry_run);
    rt_atexit(log_fatal_end);
}

int16_t report_log_check(const char *const *paths, uint8_t count) {
    char clash[FILE_PATH_ROOM] = "";
    uint16_t error = 0;
    int16_t answer = run_log_check_files(paths, count, clash, &error);
    if (answer == 0) return 0;
    const char *name = run_log_name();
    run_log_stop(); // neither line is for the log
    if (answer > 0) {
        report_line("--log %s names %s, a file the run reads or writes", name, clash);
    } else {
        char words[REASON_ROOM];
        report_line("cannot tell --log %s from %s: %s", name, clash,
                    reason_words(failure_of(error), words));
    }
    return -1;
}

void report_run_end(int status, bool packed, uint32_t kept, uint32_t removed,
                    const char *fido_path) {
    log_written(run_log_end(status, packed, kept, removed, fido_path));
}

RunFailure failure_of_at(uint16_t code, const char *path) {
    RunFailure failure = failure_of(code);
    if (code == DOSERR_ACCESS_DENIED) failure.read_only = file_read_only(path);
    return failure;
}

RunFailure failure_of_condition(uint8_t kind) {
    uint16_t code = kind == FK_SHORT_READ    ? FE_SHORT_READ
                    : kind == FK_SHORT_WRITE ? FE_SHORT_WRITE
                                             : FE_NO_MEMORY;
    if (kind != FK_SHORT_READ && kind != FK_SHORT_WRITE) kind = FK_NO_BUFFER;
    return RunFailure{code, DOS_REFUSAL_NONE, kind, 0, 0};
}

const char *reason_words(const RunFailure &failure, char (&room)[REASON_ROOM]) {
    const char *words = cause_words(FileCause{failure.code, failure.kind, failure.critical});
    if (words && failure.kind == FK_CRITICAL && failure.critical <= CAUSE_LAST_CRITICAL) {
        char plain[REASON_ROOM];
        snprintf(room, sizeof room, "%s (critical error)",
                 rt_plain_text(words, plain, sizeof plain));
        return room;
    }
    if (words) return rt_plain_text(words, room, sizeof room);
    if (failure.code == 0) return "unknown error";
    snprintf(room, sizeof room,
             cause_reserved(failure.code) ? "DOS error %u (reserved)" : "DOS error %u",
             static_cast<unsigned>(failure.code));
    return room;
}

void report_set_verbose(bool on) {
    verbose = on;
}

bool report_is_verbose(void) {
    return verbose;
}

bool report_notes_wanted(void) {
    return verbose || run_log_name() != nullptr;
}

void(report_log_note)(const char *format, ...) {
    char line[REPORT_LINE_ROOM];
    va_list arguments;
    va_start(arguments, format);
    format_line(line, format, arguments);
    va_end(arguments);
    if (verbose)
        report_plain_line(line);
    else
        log_line(line);
}

void report_advice_on(bool on) {
    advice_on = on;
}

const char *report_advice(const RunFailure &failure) {
    if (!advice_on) return "";
    return cause_passes(FileCause{failure.code, failure.kind, failure.critical})
               ? "; run again later"
               : "; fix this first";
}

void report_failure(const char *action, const char *path, const RunFailure &failure) {
    uint16_t code = failure.kind == FK_DOS ? failure.code : 0;
    char room[REASON_ROOM];
    const char *reason = reason_words(failure, room);
    const char *advice = report_advice(failure);
    // DOS's words do not say which drive; a path that names one says it here.
    char drive = dos_path_drive(path);
    if (code == DOSERR_INVALID_DRIVE && drive) {
        // And why the drive is missing, with how to map it.
        char why[REPORT_LINE_ROOM];
        const char *note = drive_setup_note(path, why, sizeof why);
        if (note)
            report_line("cannot %s %s: %s %c: (%s)%s", action, path, reason, drive, note, advice);
        else
            report_line("cannot %s %s: %s %c:%s", action, path, reason, drive, advice);
        return;
    }
    // What the platform refused beyond DOS's rules, it names.
    const char *refusal = dos_refusal_reason(failure.refusal);
    if (refusal) {
        report_line("cannot %s %s: %s (%s)%s", action, path, reason, refusal, advice);
        return;
    }
    // DOS refuses to delete or cut a read-only file with the same words as
    // any other refusal; the bit is the sysop's to clear.
    if (code == DOSERR_ACCESS_DENIED && failure.read_only) {
        if (HOST_READ_ONLY_IS_MODE_BIT)
            report_line("cannot %s %s: %s (read-only: chmod u+w makes it writable)%s", action, path,
                        reason, advice);
        else
            report_line("cannot %s %s: %s (read-only: ATTRIB -R %s makes it writable)%s", action,
                        path, reason, path, advice);
        return;
    }
    report_line("cannot %s %s: %s%s", action, path, reason, advice);
}

void report_copy_in_use(const char *copy) {
    report_line("another pack is running: %s is in use%s", copy,
                report_advice(failure_of(DOSERR_SHARING_VIOLATION)));
}

void report_rename_failed(const char *copy, const char *target, const RunFailure &failure,
                          bool kept) {
    char words[REASON_ROOM];
    const char *reason = reason_words(failure, words);
    if (kept)
        report_line("cannot rename %s to %s: %s; the packed file is kept as %s%s", copy, target,
                    reason, copy, report_advice(failure_of(DOSERR_SHARING_VIOLATION)));
    else
        report_line("cannot rename %s to %s: %s%s", copy, target, reason, report_advice(failure));
}

void report_copy_taken(const char *copy, const char *target) {
    report_line("cannot rename %s to %s: another pack put it in place%s", copy, target,
                report_advice(failure_of(DOSERR_SHARING_VIOLATION)));
}

void report_note(const char *text) {
    report_line("%s", text);
}

void(report_line)(const char *format, ...) {
    char line[REPORT_LINE_ROOM];
    va_list arguments;
    va_start(arguments, format);
    format_line(line, format, arguments);
    va_end(arguments);
    report_plain_line(line);
}

void report_plain_line(const char *line) {
    // A path or name from the host's files may hold control characters; on
    // stderr, as in the log, each is shown in caret notation, so that no
    // escape sequence acts on a terminal and no LF or CR starts a line of
    // its own.
    bool plain = true;
    for (const char *c = line; *c && plain; ++c)
        plain = static_cast<uint8_t>(*c) >= 0x20 && *c != 0x7F;
    if (plain)
        rt_eprintf("%s\n", line);
    else
        print_visible_line(line);
    log_line(line);
}

void report_short_conference_file(const char *path, uint32_t records, uint16_t expected) {
    report_line("warning: %s holds %lu whole records for %u conferences; conferences %lu "
                "to %u read as not Fido and their records will be dropped",
                path, static_cast<unsigned long>(records), static_cast<unsigned>(expected),
                static_cast<unsigned long>(records), static_cast<unsigned>(expected - 1));
}

void warn_unguarded_sharing(void) {
    if (!HOST_SHARING_MAY_GO_UNGUARDED || !file_sharing_unguarded()) return;
    report_note("warning: the file system cannot take the sharing locks, so this run used its "
                "files without keeping other nodes of the host out of them");
}
