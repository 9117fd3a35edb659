// SPDX-License-Identifier: MIT
// serial_console LOG SECONDS QEMU ARGUMENTS...: runs QEMU (whose arguments
// give it -serial stdio) with its serial line on pipes, writes everything
// the machine sends there into LOG, and answers each "Abort, Retry, Fail?"
// prompt of DOS's critical-error handler (FreeDOS's "(F)ail?") with "F", as a sysop at the
// console would. The machine's console is that serial line (CTTY COM1).
// Ends with QEMU's exit status, or 124 when it ran longer than SECONDS. A
// host-side program of the real-DOS suite.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: serial_console LOG SECONDS QEMU ARGUMENTS...\n");
        return 2;
    }
    FILE *log = fopen(argv[1], "wb");
    if (!log) {
        perror(argv[1]);
        return 2;
    }
    double seconds = atof(argv[2]);
    int to_machine[2], from_machine[2];
    if (pipe(to_machine) != 0 || pipe(from_machine) != 0) return 2;
    pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        dup2(to_machine[0], 0);
        dup2(from_machine[1], 1);
        close(to_machine[1]);
        close(from_machine[0]);
        execvp(argv[3], argv + 3);
        perror(argv[3]);
        _exit(127);
    }
    close(to_machine[0]);
    close(from_machine[1]);
    signal(SIGPIPE, SIG_IGN);

    // MS-DOS asks "Abort, Retry, Fail?", FreeDOS "(A)bort, (I)gnore, (R)etry, (F)ail?".
    const std::string prompt = "ail?";
    std::string tail; // the last bytes seen, to find a prompt split across reads
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool timed_out = false;
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        double spent =
            double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
        if (spent > seconds) {
            timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p = {from_machine[0], POLLIN, 0};
        int ready = poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[512];
        ssize_t n = read(from_machine[0], buffer, sizeof buffer);
        if (n <= 0) break; // QEMU has ended
        fwrite(buffer, 1, static_cast<size_t>(n), log);
        tail.append(buffer, static_cast<size_t>(n));
        size_t at;
        while ((at = tail.find(prompt)) != std::string::npos) {
            if (write(to_machine[1], "F", 1) != 1) break;
            tail.erase(0, at + prompt.size());
        }
        if (tail.size() > prompt.size()) tail.erase(0, tail.size() - prompt.size());
    }
    fclose(log);
    int status = 0;
    waitpid(pid, &status, 0);
    if (timed_out) return 124;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
