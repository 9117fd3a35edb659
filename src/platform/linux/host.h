// What the parts of the Linux platform share among themselves; not for the
// program's subsystems.
#pragma once

#include <cstdint>

// Prepares the platform for a run: the DOS form of argv[0] and PATH, and the
// settings that tests pass through the environment.
void linux_startup(int argc, char **argv);
// Called by rt_exit after the exit handlers, before the process ends: shows
// the text the program wrote on the emulated screen, on stderr.
void linux_before_exit(void);

// Reads the heap capacities KSTPACK_NEAR_HEAP and KSTPACK_FAR_HEAP (bytes);
// a malformed setting is reported on stderr and ignored.
void linux_heap_startup(void);
