// SPDX-License-Identifier: MIT
#include "support/terminal_run.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>

namespace {

// A pseudo-terminal's two ends, the terminal in raw mode: no LF turned
// into CR LF, nothing echoed.
void open_terminal(int *master, int *terminal) {
    *master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The order matters: the terminal end can be opened only once grantpt and unlockpt have
    // succeeded on the master.
    if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0)
        throw std::runtime_error("posix_openpt");
    const char *name = ptsname(*master);
    *terminal = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (*terminal < 0) throw std::runtime_error("open the pseudo-terminal");
    termios mode;
    // Fills every field of mode first, since cfmakeraw changes only some of them and the rest go
    // back as they were.
    if (tcgetattr(*terminal, &mode) != 0) throw std::runtime_error("tcgetattr");
    cfmakeraw(&mode);
    if (tcsetattr(*terminal, TCSANOW, &mode) != 0) throw std::runtime_error("tcsetattr");
}

} // namespace

// The terminal is made raw before the program is started, so even its first bytes arrive
// unchanged; a failed set-up throws and nothing runs.
RunResult run_program_on_terminal(const std::string &program, const std::vector<std::string> &args,
                                  const RunOptions &options) {
    int master = -1, terminal = -1;
    open_terminal(&master, &terminal);
    // Both ends are handed on still open; this function closes neither.
    return run_program_with_stderr(program, args, options, master, terminal);
}
