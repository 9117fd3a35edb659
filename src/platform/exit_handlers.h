// SPDX-License-Identifier: MIT
// The table of exit handlers behind rt_atexit, once for every build; each
// implementation's rt_exit runs it. Not for the program's subsystems.
#pragma once

// Runs the handlers, the last registered first. Each leaves the table
// before it runs, so one that ends the program itself cannot run twice.
void exit_handlers_run(void);
// Empties the table.
void exit_handlers_clear(void);
