// SPDX-License-Identifier: MIT
// The dry run's overlay over the disk services (disk.h): the dos_ services
// while a dry run is on, as dry_<name> for each call of DISK_FILE_CALLS,
// with the dos_ contracts. Not for the program's subsystems.
#pragma once

#include <cstdint>

#include "platform/disk.h"

// True while a dry run is on.
bool dry_run_on(void);

#define DRY_DECLARE(result, name, parameters, arguments, service) result dry_##name parameters;
DISK_FILE_CALLS(DRY_DECLARE)
#undef DRY_DECLARE
int16_t dry_find_first(const char *path, uint16_t attribute_mask);
int16_t dry_find_next(void);
// A file of the overlay is the run's own and changes only through it: the
// same; a disk file is asked of the disk.
int16_t dry_file_unchanged(int16_t handle, const char *path, const DosFileMark *mark);
