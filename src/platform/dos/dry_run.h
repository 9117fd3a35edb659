// The dry run of the DOS build's file services, and the plain DOS services
// it is built on; not for the program's subsystems.
#pragma once

#include <cstdint>

#include "platform/dos_file.h"

// The services straight to DOS (dos_file.cpp), with the dos_ contracts.
int16_t disk_create(const char *path, uint16_t attribute);
int16_t disk_create_new(const char *path, uint16_t attribute);
int16_t disk_open(const char *path, uint8_t mode);
int16_t disk_close(int16_t handle);
int32_t disk_read(int16_t handle, void *buffer, uint16_t count);
int32_t disk_write(int16_t handle, const void *buffer, uint16_t count);
int32_t disk_seek(int16_t handle, int32_t offset, uint8_t origin);
int16_t disk_dup(int16_t handle);
int16_t disk_commit(int16_t handle);
int16_t disk_get_file_time(int16_t handle, uint16_t *time, uint16_t *date);
int16_t disk_set_file_time(int16_t handle, uint16_t time, uint16_t date);
int16_t disk_find_first(const char *path, uint16_t attribute_mask);
int16_t disk_delete(const char *path);
int16_t disk_rename(const char *from, const char *to);
int16_t disk_get_attributes(const char *path, uint16_t *attributes);
int16_t disk_set_attributes(const char *path, uint16_t attributes);
// Where dos_set_dta last pointed the find-first record, or null.
uint8_t *dos_current_dta(void);

// True while a dry run is on.
bool dry_run_on(void);
// The answer of a failure the dry run made up itself (rather than one DOS
// gave): true, with it in out, until DOS fails a call again.
bool dry_error_pending(DosExtendedError *out);

// The services during a dry run, with the dos_ contracts: the disk is read,
// never changed; what the run changes lives in memory, where it finds it.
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
