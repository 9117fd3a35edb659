// SPDX-License-Identifier: MIT
// The program's single pass: console, host configuration, conference store,
// the pack sequence (the scan for Fido conferences and the pack of the Fido
// file, pack_sequence.cpp), and the exit status a nightly job can act on.
#include "confstore/conf_store.h"
#include "console/fatal.h"
#include "console/screen.h"
#include "driver/command_line.h"
#include "driver/drive_setup.h"
#include "driver/failure_report.h"
#include "driver/fatal_explain.h"
#include "driver/fido_pack.h"
#include "driver/file_clash.h"
#include "driver/pack_sequence.h"
#include "driver/run_log.h"
#include "driver/run_status.h"
#include "driver/safe_replace.h"
#include "filelayer/file_ops.h"
#include "hostcfg/host_config.h"
#include "hostcfg/host_config_locate.h"
#include "platform/runtime.h"

namespace {

enum : int {
    EXIT_COMPLETED = 0,    // packed, or nothing was due
    EXIT_NOT_REPLACED = 1, // the pack was due but the Fido file was not replaced
    EXIT_OUTPUT_LOST = 3,  // the run completed, but standard output lost what it was sent
};

// Refuses a log that names a file the run reads or writes (report_log_check):
// ENDKST, tmp.cfg and KESTRAN.DAT as found; once host_config is read, also
// the conference files, the Fido file and its packed copy and previous file
// beside it. 0, or -1.
int16_t check_log_against_run(bool config_read) {
    char main_path[FILE_PATH_ROOM], add_path[FILE_PATH_ROOM], copy_path[FILE_PATH_ROOM];
    char previous_path[FILE_PATH_ROOM];
    const char *paths[] = {FATAL_REPORT_NAME, PACK_OUTPUT_NAME, host_config_path,
                           main_path,         add_path,         host_config.fido_config_path,
                           copy_path,         previous_path};
    if (!config_read) return report_log_check(paths, 3);
    conf_file_name(".@@@", main_path);
    conf_file_name(".ADD", add_path);
    const char *fido = host_config.fido_config_path;
    if (!*fido || packed_copy_path(fido, copy_path) < 0) paths[6] = nullptr;
    // The previous file too, kept or not: a later night may keep it.
    if (!*fido || previous_file_path(fido, previous_path) < 0) paths[7] = nullptr;
    return report_log_check(paths, 8);
}

// Refuses a Fido path (line 246) that names KESTRAN.DAT or a conference
// file by any spelling (file_clash, as the log is held to): the pack would
// cut the host's own file down to what reads as records, or wait on the
// store's own open of it. Before anything is opened for writing; 0, or -1
// (said).
int16_t check_fido_against_host_files(void) {
    const char *fido = host_config.fido_config_path;
    if (!host_config.fido_enabled || !*fido) return 0;
    char main_path[FILE_PATH_ROOM], add_path[FILE_PATH_ROOM];
    conf_file_name(".@@@", main_path);
    conf_file_name(".ADD", add_path);
    const char *paths[] = {host_config_path, main_path, add_path};
    uint8_t which = 0;
    uint16_t error = 0;
    int16_t answer = file_clash(fido, CLASH_DOS_PATH, paths, 3, &which, &error);
    if (answer == 0) return 0;
    report_advice_on(true);
    if (answer > 0) {
        const char *what = which == 0 ? "the host's configuration" : "a conference file (line 31)";
        report_line("cannot pack %s: line 246 of KESTRAN.DAT names %s, %s%s", fido, paths[which],
                    what, report_advice(failure_of(DOSERR_ACCESS_DENIED)));
    } else {
        char words[REASON_ROOM];
        report_line("cannot look for %s (line 246 of KESTRAN.DAT) to tell it from %s: %s%s", fido,
                    paths[which], reason_words(failure_of(error), words),
                    report_advice(failure_of(error)));
    }
    report_advice_on(false);
    return -1;
}

// The whole run, the pack's records counted in counts; its exit status
// before standard output is looked at.
int run(int argc, char **argv, PackCounts *counts) {
    // Help, version and a bad argument end before the console or a file is
    // touched; a dry run switches the file services before the first call.
    int command = apply_command_line(argc, argv);
    if (command != COMMAND_LINE_RUN) return command;
    // The delay loop is not calibrated here: its first pause (a retry, or
    // the fatal exit's tone) measures it, and a run that never pauses never
    // spends the quarter second.
    screen_init();
    const char *program_path = argc > 0 ? argv[0] : nullptr;
    fatal_explain_start(program_path, command_line_directory_given());
    host_config_path = "KESTRAN.DAT";
    // The log may name no file of the run: it is looked at against the
    // files known before KESTRAN.DAT is read (a fatal exit of the read
    // would write the log), then against those KESTRAN.DAT names, before
    // the first is opened. Nothing has been written either time.
    host_config_locate(program_path);
    if (check_log_against_run(false) < 0) return EXIT_BAD_COMMAND;
    host_config_load(program_path);
    if (check_log_against_run(true) < 0) return EXIT_BAD_COMMAND;
    if (check_fido_against_host_files() < 0) return EXIT_NOT_REPLACED;
    // A conference file on a drive that has none is a fatal exit, whose own
    // line names the drive; the Fido file's drive is told of after it.
    conf_open(0);
    if (host_config.fido_enabled) drive_setup_explain(host_config.fido_config_path);
    int16_t packed = pack_fido_config(host_config.num_conferences, host_config.fido_enabled,
                                      host_config.fido_config_path, counts);
    conf_close();
    warn_unguarded_sharing();
    return packed < 0 ? EXIT_NOT_REPLACED : EXIT_COMPLETED;
}

// The exit status with standard output looked at.
int final_status(int status) {
    // The removal lines may be all a sysop has of what the pack dropped, so
    // their loss has a status of its own; the pack itself stands.
    uint16_t lost = rt_stdout_error();
    if (lost == 0) return status;
    report_failure("write", "standard output", failure_of(lost));
    return status == EXIT_COMPLETED ? EXIT_OUTPUT_LOST : status;
}

} // namespace

int kstpack_main(int argc, char **argv) {
    PackCounts counts{};
    int status = final_status(run(argc, argv, &counts));
    // Only a run that started a log has one to end.
    report_run_end(status, counts.packed, counts.kept, counts.removed,
                   host_config.fido_config_path);
    // Its standard output is the real run's byte for byte, so a person at a
    // terminal is told here which of the two this was; not in the log,
    // whose run line says it.
    if (command_line_dry_run() && status != EXIT_BAD_COMMAND)
        rt_eprintf("kstpack: dry run: nothing was changed on the disk%s\n",
                   run_log_name() ? " but the log" : "");
    run_status_end(status);
    return status;
}
