// SPDX-License-Identifier: MIT
// The options, the help and version texts, and the error for a bad argument.
#include "driver/command_line.h"

#include <cstring>

#include "driver/dos_reason.h"
#include "driver/drive_setup.h"
#include "driver/failure_report.h"
#include "driver/run_status.h"
#include "driver/safe_replace.h"
#include "filelayer/file_ops.h"
#include "platform/dos_path_parse.h"
#include "platform/dos_system.h"
#include "platform/runtime.h"

#ifndef KSTPACK_VERSION
#define KSTPACK_VERSION "unknown"
#endif

namespace {

constexpr const char *USAGE_LINE =
    "Usage: kstpack [-nv] [/B] [-C DIR] [--drive X=DIR] [--dosbox-conf CONF]\n"
    "               [--keep-previous] [--log LOG] [--status FILE]";

bool is_one_of(const char *argument, const char *const *names) {
    for (; *names; ++names)
        if (strcmp(argument, *names) == 0) return true;
    return false;
}

enum ValueOption : uint8_t {
    VALUE_DRIVE,
    VALUE_DOSBOX_CONF,
    VALUE_DIRECTORY,
    VALUE_LOG,
    VALUE_STATUS,
    VALUE_NONE
};

struct ValueName {
    const char *name;
    ValueOption option;
};

// The option that takes a value, with the value when the argument holds it
// ("--log=LOG", "-CDIR"); VALUE_NONE for any other argument.
ValueOption value_option(const char *argument, const char **value) {
    static const ValueName LONG_NAMES[] = {{"--drive", VALUE_DRIVE},
                                           {"--dosbox-conf", VALUE_DOSBOX_CONF},
                                           {"--directory", VALUE_DIRECTORY},
                                           {"--log", VALUE_LOG},
                                           {"--status", VALUE_STATUS}};
    *value = nullptr;
    for (const ValueName &entry : LONG_NAMES) {
        size_t length = strlen(entry.name);
        if (strncmp(argument, entry.name, length) != 0) continue;
        if (argument[length] == '=') *value = argument + length + 1;
        if (argument[length] == '=' || argument[length] == '\0') return entry.option;
    }
    if (strncmp(argument, "-C", 2) == 0) {
        if (argument[2]) *value = argument + 2;
        return VALUE_DIRECTORY;
    }
    return VALUE_NONE;
}

// Takes a --drive value X=DIR (or X:=DIR). False when it is not one.
bool take_drive(const char *value, CommandLine *out) {
    char letter = dos_upper(value[0]);
    if (letter < 'A' || letter > 'Z') return false;
    const char *p = value + 1;
    if (*p == ':') ++p;
    if (*p != '=' || !p[1]) return false;
    out->drives[letter - 'A'] = p + 1;
    return true;
}

CommandFault take_value(ValueOption option, const char *value, CommandLine *out) {
    if (!value || !*value) return FAULT_NO_VALUE;
    const char **slot = nullptr;
    switch (option) {
    case VALUE_DRIVE:
        return take_drive(value, out) ? FAULT_NONE : FAULT_BAD_DRIVE;
    case VALUE_DOSBOX_CONF:
        slot = &out->dosbox_conf;
        break;
    case VALUE_DIRECTORY:
        slot = &out->directory;
        break;
    case VALUE_LOG:
        slot = &out->log;
        break;
    case VALUE_STATUS:
        slot = &out->status;
        break;
    case VALUE_NONE:
        return FAULT_UNKNOWN;
    }
    if (*slot) return FAULT_TWICE;
    *slot = value;
    return FAULT_NONE;
}

bool has_drive_option(const CommandLine *line) {
    for (const char *directory : line->drives)
        if (directory) return true;
    return line->dosbox_conf != nullptr;
}

// Prints why the line is bad.
void report_bad_line(const CommandLine *line) {
    switch (line->fault) {
    case FAULT_BAD_DRIVE:
        report_line("bad --drive %s: give a drive letter and a directory, as C=/srv/bbs",
                    line->bad_argument);
        return;
    case FAULT_NO_VALUE:
        report_line("%s needs a value", line->bad_argument);
        break;
    case FAULT_TWICE:
        report_line("%s is given twice", line->bad_argument);
        break;
    case FAULT_UNKNOWN:
    case FAULT_NONE:
        report_line("unknown argument: %s", line->bad_argument);
        break;
    }
    // The program's own two lines, as they are (report_plain_line would show
    // the line break between them as ^J); no log is kept yet.
    rt_eprintf("%s\n", USAGE_LINE);
}

// Maps the drives, then changes the directory, which may lie on one of them.
bool set_up_host(const CommandLine *line) {
    if (has_drive_option(line) && !dos_drives_mapped()) {
        report_line("--drive and --dosbox-conf do not apply to the DOS program, whose drives "
                    "are DOS's own");
        return false;
    }
    if (line->dosbox_conf && !drive_setup_from_dosbox(line->dosbox_conf)) return false;
    for (int d = 0; d < 26; ++d)
        if (line->drives[d] && !drive_setup_map(static_cast<char>('A' + d), line->drives[d]))
            return false;
    if (line->directory) {
        uint16_t error = dos_change_directory(line->directory);
        if (error) {
            // A drive that is not there is named, with why and how to map
            // it, as the pack's and the fatal exit's lines name it.
            char room[REPORT_LINE_ROOM];
            if (drive_setup_note(line->directory, room, sizeof room)) {
                report_failure("change to", line->directory, failure_of(DOSERR_INVALID_DRIVE));
            } else {
                // What the platform refused beyond DOS's rules, it names.
                RunFailure failure = failure_of(error);
                failure.refusal = dos_get_refusal();
                report_failure("change to", line->directory, failure);
            }
            return false;
        }
    }
    return true;
}

} // namespace

void parse_command_line(int argc, char **argv, CommandLine *out) {
    static const char *const HELP_NAMES[] = {"-h", "--help", "/?", nullptr};
    static const char *const DRY_RUN_NAMES[] = {"-n", "--dry-run", nullptr};
    static const char *const BOTH_NAMES[] = {"-nv", "-vn", nullptr}; // as the usage line has it
    static const char *const VERSION_NAMES[] = {"--version", nullptr};
    static const char *const BATCH_NAMES[] = {"/B", "/b", "--batch", nullptr};
    static const char *const VERBOSE_NAMES[] = {"-v", "--verbose", nullptr};
    static const char *const KEEP_NAMES[] = {"--keep-previous", nullptr};
    memset(out, 0, sizeof *out);
    out->action = COMMAND_RUN;
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        const char *value;
        ValueOption option = value_option(argument, &value);
        CommandFault fault = FAULT_NONE;
        if (is_one_of(argument, HELP_NAMES)) {
            help = true;
        } else if (is_one_of(argument, VERSION_NAMES)) {
            version = true;
        } else if (is_one_of(argument, DRY_RUN_NAMES)) {
            out->dry_run = true;
        } else if (is_one_of(argument, BATCH_NAMES)) {
            out->batch = true;
        } else if (is_one_of(argument, VERBOSE_NAMES)) {
            out->verbose = true;
        } else if (is_one_of(argument, KEEP_NAMES)) {
            out->keep_previous = true;
        } else if (is_one_of(argument, BOTH_NAMES)) {
            out->dry_run = true;
            out->verbose = true;
        } else if (option == VALUE_NONE) {
            fault = FAULT_UNKNOWN;
        } else {
            if (!value && i + 1 < argc) value = argv[++i];
            fault = take_value(option, value, out);
            // A bad drive is told by its value, the others by the option.
            if (fault == FAULT_BAD_DRIVE) argument = value;
        }
        if (fault != FAULT_NONE) {
            out->action = COMMAND_BAD;
            out->fault = fault;
            out->bad_argument = argument;
            return;
        }
    }
    if (help)
        out->action = COMMAND_HELP;
    else if (version)
        out->action = COMMAND_VERSION;
}

namespace {

bool directory_given = false;
bool dry_run_started = false;

} // namespace

bool command_line_directory_given(void) {
    return directory_given;
}

bool command_line_dry_run(void) {
    return dry_run_started;
}

int apply_command_line(int argc, char **argv) {
    CommandLine line;
    parse_command_line(argc, argv, &line);
    directory_given = line.directory != nullptr;
    // Every end from here on writes it, a bad line's too when --status
    // comes before the fault.
    if (line.status) run_status_start(line.status);
    switch (line.action) {
    case COMMAND_HELP:
        rt_printf("%s\n", USAGE_LINE);
        // The help as one literal, so that the host keeps it as its texts.
        rt_printf(
            "       kstpack -h | --help | /? | --version\n"
            "\n"
            "Packs the Fido conference file of a KESTRAN host, a \"removed\" line for each\n"
            "record of a conference no longer Fido. KESTRAN.DAT is looked for here, beside\n"
            "the program, then on PATH; the packed copy goes beside the Fido file\n"
            "(FIDO.$CG for FIDO.CFG), from another drive through tmp.cfg here.\n"
            "\n"
            "  -n, --dry-run           the whole run and its output, but no file changes\n"
            "  /B, --batch             unattended: on DOS, fail a critical error, no prompt\n"
            "  -v, --verbose           a line on stderr for each record dropped, and why\n"
            "  -C, --directory DIR     run in DIR, a host or a DOS path (C:\\KST)\n"
            "      --drive X=DIR       drive X: is DIR, else KSTPACK_DRIVE_X's (Linux)\n"
            "      --dosbox-conf CONF  drives from mount lines of a DOSBox config (Linux)\n"
            "      --keep-previous     keep the unpacked Fido file beside it (FIDO.~CG)\n"
            "      --log LOG           append the run, its warnings and its drops to LOG\n"
            "      --status FILE       at the end, write the exit status to FILE, a new file\n"
            "\n"
            "Exit status: 0 packed, or nothing to pack; 1 the Fido file was not replaced,\n"
            "or no memory for the conference bitmap (the reason is on stderr); 2 a bad\n"
            "command line, or drives or a directory it names that cannot be set up; 3 it\n"
            "packed, but standard output was lost; 99 a fatal error, shown on the screen\n"
            "(on Linux: stderr) and written to ENDKST.\n");
        return EXIT_COMMAND_DONE;
    case COMMAND_VERSION:
        rt_printf("kstpack %s\n", KSTPACK_VERSION);
        return EXIT_COMMAND_DONE;
    case COMMAND_BAD:
        report_bad_line(&line);
        return EXIT_BAD_COMMAND;
    case COMMAND_RUN:
        break;
    }
    // Before any file is touched: with /B nothing waits for a key from here
    // on; without it DOS's prompt still asks, and the watch keeps the code
    // of each critical error, so that a failure says which one it was.
    if (line.batch)
        dos_install_fail_handler();
    else
        dos_install_critical_watch();
    // A platform that cannot keep the disk unchanged must not run at all.
    if (line.dry_run && file_set_dry_run(true) < 0) {
        report_line("this build cannot do a dry run");
        return EXIT_BAD_COMMAND;
    }
    if (!set_up_host(&line)) return EXIT_BAD_COMMAND;
    run_status_on_fatal_exit();
    report_set_verbose(line.verbose);
    replace_keep_previous(line.keep_previous);
    if (line.log) report_log_start(line.log, line.dry_run);
    dry_run_started = line.dry_run;
    return COMMAND_LINE_RUN;
}
