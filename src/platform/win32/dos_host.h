// SPDX-License-Identifier: MIT
// What the DOS file services on Windows share among their units: the one
// place errors are set, path resolution, the handle table's own sharing
// check, attributes and times. Not for the program's subsystems.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "host_handle.h"
#include "platform/hosted/hosted.h"
#include "platform/seams.h"

// --- errors (dos_error.cpp; their state and DosOp in hosted.h) ---
// The DOS code for a Windows error in an operation: the codes below 89 are
// DOS's own extended errors, the rest are mapped here and nowhere else.
uint16_t win32_error_from_code(DWORD error, DosOp op);
// win32_error_from_code(GetLastError(), op), and hosted_fail of it.
uint16_t win32_last_error(DosOp op);
int win32_fail_last(DosOp op);

// --- paths (dos_path.cpp) ---
static_assert(HOST_PATH_MAX == MAX_PATH, "host_path.h keeps Windows' MAX_PATH");
constexpr size_t DISK_NAME_ROOM = 256; // a long name and its zero

// Whether the file at path has names beyond this one (a hard link): such a
// file is read but never written or renamed into the tree. False when it
// cannot be told.
bool win32_has_other_names(const wchar_t *path);

// True when the Windows entry name equals the DOS component ignoring ASCII case.
bool win32_name_equal(const wchar_t *name, const char *component, size_t length);
// A Windows path in UTF-8 and back; false when it does not fit.
bool win32_narrow(const wchar_t *wide, char *out, size_t room);
bool win32_widen(const char *narrow, wchar_t *out, size_t room);
// The full path of path, ASCII letters upper-cased: one spelling of an
// entry for comparing names. False when it does not fit.
bool win32_full_upper(const wchar_t *path, wchar_t *out, size_t room);
// True for a name Windows takes as a device (CON, NUL, COM1, LPT1, ...,
// with or without an extension), which no service may reach as a file.
bool win32_device_name(const char *name, size_t length);

// --- sharing (dos_file.cpp) ---
// What SHARE does before a delete, rename or attribute change: the
// caller's own compatibility-mode opens of the file are closed, and their
// handles answer invalid handle from then on.
void close_own_compatibility_opens(const wchar_t *host_path);
// An open of the file at path that holds it against every other open, for
// the time of an attribute change: INVALID_HANDLE_VALUE with 0 when the
// entry is gone or no file, or with 32 while another open stands in the way.
uint16_t share_guard(const wchar_t *path, HANDLE *guard);

// Deletes the entry at host_path through one handle, once that handle shows
// the file with state; else access denied with its reason noted. 0, or the
// DOS code.
uint16_t delete_if_still(const wchar_t *host_path, const HostFileState *state);

// --- attributes and times (dos_attr.cpp) ---
// The DOS attribute byte of Windows attributes (the bits are DOS's own).
uint8_t win32_attributes_of(DWORD attributes);
// DOS packed local time and date of a file time, and back.
void win32_pack_time(const FILETIME *when, uint16_t *time, uint16_t *date);
bool win32_unpack_time(uint16_t time, uint16_t date, FILETIME *out);
