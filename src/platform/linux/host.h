// What the parts of the Linux platform share among themselves; not for the
// program's subsystems.
#pragma once

// Prepares the platform for a run: the DOS form of argv[0] and PATH, and the
// settings that tests pass through the environment.
void linux_startup(int argc, char **argv);
// Called by rt_exit after the exit handlers, before the process ends.
void linux_before_exit(void);
