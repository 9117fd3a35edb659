// SPDX-License-Identifier: MIT
// The table of exit handlers (runtime.h, exit_handlers.h).
#include "platform/exit_handlers.h"

#include "platform/runtime.h"

namespace {

constexpr int EXIT_HANDLER_SLOTS = 32; // as in the DOS C runtimes
void (*exit_handlers[EXIT_HANDLER_SLOTS])(void);
int exit_handler_count = 0;

} // namespace

int rt_atexit(void (*handler)(void)) {
    if (!handler || exit_handler_count >= EXIT_HANDLER_SLOTS) return -1;
    exit_handlers[exit_handler_count++] = handler;
    return 0;
}

void exit_handlers_run(void) {
    while (exit_handler_count > 0)
        exit_handlers[--exit_handler_count]();
}

void exit_handlers_clear(void) {
    exit_handler_count = 0;
}
