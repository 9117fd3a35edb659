// SPDX-License-Identifier: MIT
// The dry run's overlay over the disk services (disk.h): the dos_ services
// while a dry run is on, as dry_<name> for each of the sixteen file calls,
// with the dos_ contracts. Not for the program's subsystems.
#pragma once

#include <cstdint>

#include "platform/disk.h"

// True while a dry run is on.
bool dry_run_on(void);

// The sixteen file calls in the overlay, each answering as its dos_
// namesake in dos_file.h does.
int16_t dry_create(const char *path, uint16_t attribute);
int16_t dry_create_new(const char *path, uint16_t attribute);
int16_t dry_open(const char *path, uint8_t mode);
int32_t dry_read(int16_t handle, void *buffer, uint16_t count);
int16_t dry_dup(int16_t handle);
int32_t dry_seek(int16_t handle, int32_t offset, uint8_t origin);
int16_t dry_commit(int16_t handle);
int16_t dry_get_file_time(int16_t handle, uint16_t *time, uint16_t *date);
int16_t dry_set_file_time(int16_t handle, uint16_t time, uint16_t date);
int16_t dry_delete(const char *path);
int16_t dry_rename(const char *from, const char *to);
int16_t dry_get_attributes(const char *path, uint16_t *attributes);
int16_t dry_set_attributes(const char *path, uint16_t attributes);
int16_t dry_copy_permissions(const char *from, int16_t handle);
int16_t dry_close(int16_t handle);
int32_t dry_write(int16_t handle, const void *buffer, uint16_t count);
int16_t dry_find_first(const char *path, uint16_t attribute_mask);
int16_t dry_find_next(void);
// A file of the overlay is the run's own and changes only through it: the
// same; a disk file is asked of the disk.
int16_t dry_file_unchanged(int16_t handle, const char *path, const DosFileMark *mark);
