// The command line: the options a sysop may give, the help and version
// texts, and the refusal of anything else, all settled before the run
// touches the console or a file.
#pragma once

#include <cstdint>

enum CommandAction : uint8_t {
    COMMAND_RUN,     // the pack, for real or dry
    COMMAND_HELP,    // -h, --help, /?
    COMMAND_VERSION, // --version
    COMMAND_BAD,     // an argument that is none of the options
};

struct CommandLine {
    CommandAction action;
    bool dry_run;             // -n, --dry-run
    const char *bad_argument; // COMMAND_BAD: the first argument not understood
};

// The exit statuses that the command line itself gives.
enum : int {
    EXIT_COMMAND_DONE = 0, // help or version shown
    EXIT_BAD_COMMAND = 2,
};

// What the arguments after argv[0] ask for; an unknown argument anywhere
// makes the whole line bad. Prints nothing.
void parse_command_line(int argc, char **argv, CommandLine *out);

constexpr int COMMAND_LINE_RUN = -1;

// Settles the command line at the very start of the program: shows the
// help, the version or the error, or switches the file services to the dry
// run. COMMAND_LINE_RUN when the run goes on, else the exit status to end with.
int apply_command_line(int argc, char **argv);
