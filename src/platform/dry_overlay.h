// SPDX-License-Identifier: MIT
// The dry run's overlay over the disk services (disk.h): the dos_ services
// while a dry run is on, with the dos_ contracts. Not for the program's
// subsystems.
#pragma once

#include <cstdint>

// True while a dry run is on.
bool dry_run_on(void);

int16_t dry_create(const char *path, uint16_t attribute);
int16_t dry_create_new(const char *path, uint16_t attribute);
int16_t dry_open(const char *path, uint8_t mode);
int16_t dry_close(int16_t handle);
int32_t dry_read(int16_t handle, void *buffer, uint16_t count);
int32_t dry_write(int16_t handle, const void *buffer, uint16_t count);
int32_t dry_seek(int16_t handle, int32_t offset, uint8_t origin);
int16_t dry_dup(int16_t handle);
int16_t dry_commit(int16_t handle);
int16_t dry_get_file_time(int16_t handle, uint16_t *time, uint16_t *date);
int16_t dry_set_file_time(int16_t handle, uint16_t time, uint16_t date);
int16_t dry_find_first(const char *path, uint16_t attribute_mask);
int16_t dry_delete(const char *path);
int16_t dry_rename(const char *from, const char *to);
int16_t dry_get_attributes(const char *path, uint16_t *attributes);
int16_t dry_set_attributes(const char *path, uint16_t attributes);
int16_t dry_copy_permissions(const char *from, int16_t handle);
