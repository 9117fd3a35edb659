// SPDX-License-Identifier: MIT
// Files named as the host system names them, outside the DOS handles of the
// file services and their dry run: the emulator's configuration that drives
// come from, and the log a run appends to. On Linux a name with a drive
// letter ("C:\KST\KSTPACK.LOG") is a DOS path on that drive and any other
// name a Linux path, taken as it is; on Windows a name on a drive the
// program mapped is a DOS path there and any other a Windows path; on DOS
// every name is a DOS path.
#pragma once

#include <cstdint>

// Opens an existing regular file for reading. A handle for host_text_read,
// or -1 with the DOS error code in *error (2, 3, 5, ...).
int16_t host_text_open(const char *name, uint16_t *error);
// Reads up to count bytes: the number read (0 at the end), or -1 with the
// DOS error code in *error.
int32_t host_text_read(int16_t handle, void *to, uint16_t count, uint16_t *error);
void host_text_close(int16_t handle);

// Whether the host file name and the DOS path name one file, through any
// spelling, case, drive or link, whether or not it exists yet: 1 when they
// do, 0 when they do not, -1 with the DOS error code in *error when it
// cannot be told.
int16_t host_text_same(const char *name, const char *dos_path, uint16_t *error);
// The same for two DOS paths, each read as DOS reads it (one without a
// drive is on the current drive, never a host name).
int16_t host_text_same_dos(const char *dos_a, const char *dos_b, uint16_t *error);

// Appends text and the host's line end (CR LF on DOS) to the file, creating
// it when missing; each call writes its whole line at the end, even when
// another process appends to the file too. Never through a symbolic link or
// into a file with several links. 0, or a DOS error code.
uint16_t host_text_append_line(const char *name, const char *text);

// Creates the file, which must not be there yet, holding text and the
// host's line end: a record of this run alone, never written over another
// file (a status file a batch removes before the run). Never through a
// symbolic link, never a device. 0, or a DOS error code (80 when a file or
// a link of that name is there).
uint16_t host_text_create_line(const char *name, const char *text);
