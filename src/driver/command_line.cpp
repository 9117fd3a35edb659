// The options, the help and version texts, and the error for a bad argument.
#include "driver/command_line.h"

#include <cstring>

#include "filelayer/file_ops.h"
#include "platform/runtime.h"

#ifndef KSTPACK_VERSION
#define KSTPACK_VERSION "unknown"
#endif

namespace {

constexpr const char *USAGE_LINE =
    "Usage: kstpack [-n | --dry-run] [-h | --help | /?] [--version]\n";

constexpr const char *HELP_TEXT =
    "Packs the Fido conference configuration file of a KESTRAN host: drops the\n"
    "records of conferences that are no longer Fido conferences, and shows a\n"
    "\"removed\" line for each.\n"
    "\n"
    "KESTRAN.DAT is looked for in the current directory, then beside the\n"
    "program, then in each directory of PATH; it names the conference files\n"
    "CNAMES.@@@ and CNAMES.ADD and the Fido file. The packed copy is written to\n"
    "tmp.cfg in the current directory, then to KSTPACK.$$$ beside the Fido file,\n"
    "which takes the file's place only when complete. A KSTPACK.$$$ left by an\n"
    "interrupted run is put in place, or removed, by the next run.\n"
    "\n"
    "  -n, --dry-run   the whole run, with the same output, but no file is\n"
    "                  created, changed, renamed or deleted\n"
    "  -h, --help, /?  this text\n"
    "      --version   the version\n"
    "\n"
    "On Linux, a drive X: in the host's paths is the directory that the\n"
    "environment variable KSTPACK_DRIVE_X names (KSTPACK_DRIVE_C for C:).\n"
    "\n"
    "Exit status: 0 packed, or nothing to pack; 1 the Fido file was due for a\n"
    "pack but not replaced (the reason is on standard error); 2 a bad command\n"
    "line; 99 a fatal error, reported on the screen and in ENDKST.\n";

bool is_one_of(const char *argument, const char *const *names) {
    for (; *names; ++names)
        if (strcmp(argument, *names) == 0) return true;
    return false;
}

} // namespace

void parse_command_line(int argc, char **argv, CommandLine *out) {
    static const char *const HELP_NAMES[] = {"-h", "--help", "/?", nullptr};
    static const char *const DRY_RUN_NAMES[] = {"-n", "--dry-run", nullptr};
    static const char *const VERSION_NAMES[] = {"--version", nullptr};
    out->action = COMMAND_RUN;
    out->dry_run = false;
    out->bad_argument = nullptr;
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (is_one_of(argument, HELP_NAMES)) {
            help = true;
        } else if (is_one_of(argument, VERSION_NAMES)) {
            version = true;
        } else if (is_one_of(argument, DRY_RUN_NAMES)) {
            out->dry_run = true;
        } else {
            out->action = COMMAND_BAD;
            out->bad_argument = argument;
            return;
        }
    }
    if (help)
        out->action = COMMAND_HELP;
    else if (version)
        out->action = COMMAND_VERSION;
}

int apply_command_line(int argc, char **argv) {
    CommandLine line;
    parse_command_line(argc, argv, &line);
    switch (line.action) {
    case COMMAND_HELP:
        rt_printf("%s\n%s", USAGE_LINE, HELP_TEXT);
        return EXIT_COMMAND_DONE;
    case COMMAND_VERSION:
        rt_printf("kstpack %s\n", KSTPACK_VERSION);
        return EXIT_COMMAND_DONE;
    case COMMAND_BAD:
        rt_eprintf("kstpack: unknown argument: %s\n%s", line.bad_argument, USAGE_LINE);
        return EXIT_BAD_COMMAND;
    case COMMAND_RUN:
        break;
    }
    // A platform that cannot keep the disk unchanged must not run at all.
    if (line.dry_run && file_set_dry_run(true) < 0) {
        rt_eprintf("kstpack: this build cannot do a dry run\n");
        return EXIT_BAD_COMMAND;
    }
    return COMMAND_LINE_RUN;
}
