// SPDX-License-Identifier: MIT
// The command line: the options a sysop may give, the help and version
// texts, and the refusal of anything else, all settled before the run
// touches the console or a host file; then the drives, the directory and
// the log the options ask for.
#pragma once

#include <cstdint>

enum CommandAction : uint8_t {
    COMMAND_RUN,     // the pack, for real or dry
    COMMAND_HELP,    // -h, --help, /?
    COMMAND_VERSION, // --version
    COMMAND_BAD,     // an argument that is none of the options, or a bad value
};

enum CommandFault : uint8_t {
    FAULT_NONE,
    FAULT_UNKNOWN,   // not an option
    FAULT_NO_VALUE,  // an option whose value is missing or empty
    FAULT_BAD_DRIVE, // a --drive value that is not X=DIR
    FAULT_TWICE,     // -C, --dosbox-conf, --log or --status given a second time
};

struct CommandLine {
    CommandAction action;
    bool dry_run;       // -n, --dry-run
    bool batch;         // /B, --batch: critical errors fail instead of asking the console
    bool verbose;       // -v, --verbose
    bool keep_previous; // --keep-previous: the unpacked Fido file is kept beside it
    CommandFault fault;
    const char *bad_argument; // COMMAND_BAD: the argument at fault
    const char *drives[26];   // --drive X=DIR: the last DIR given for each letter
    const char *dosbox_conf;  // --dosbox-conf CONF
    const char *directory;    // -C DIR, --directory DIR
    const char *log;          // --log LOG
    const char *status;       // --status FILE
};

// The exit statuses that the command line itself gives.
enum : int {
    EXIT_COMMAND_DONE = 0, // help or version shown
    EXIT_BAD_COMMAND = 2,
};

// What the arguments after argv[0] ask for; a fault anywhere makes the whole
// line bad. An option's value is the next argument, or follows '=' in a long
// option (--log=LOG) or the letter of -C (-CDIR). Prints nothing.
void parse_command_line(int argc, char **argv, CommandLine *out);

constexpr int COMMAND_LINE_RUN = -1;

// Settles the command line at the very start of the program: shows the
// help, the version or the error, or switches the file services to the dry
// run, maps the drives, changes to the directory and starts the log; from
// the parse on, the status file, once the line names it, is written when
// the run ends.
// COMMAND_LINE_RUN when the run goes on, else the exit status to end with
// (then nothing was touched).
int apply_command_line(int argc, char **argv);
// Whether the command line applied named the run's directory (-C).
bool command_line_directory_given(void);
// Whether the command line applied started a dry run, which then goes on.
bool command_line_dry_run(void);
