// SPDX-License-Identifier: MIT
// What the dry run's overlay asks of DOS: the full name of a path (INT 21h
// AH=60h), unchanged opens, and the near heap for its
// tables (the block store is dry_store.cpp).
//
// DOS has no permissions: a change is refused for a read-only file, which
// the overlay checks itself, or for a directory that is not there; a
// write-protected disk shows only when the real call writes.
#include <cstdint>
#include <cstring>

#include "platform/disk.h"
#include "platform/dos/dos_host.h"
#include "platform/runtime.h"

namespace {

uint16_t near_offset(const void *p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

uint16_t disk_key(const char *path, char key[DISK_KEY_MAX]) {
    DosRegs r;
    dos_regs_init(&r, 0x6000);
    r.si = near_offset(path);
    r.di = near_offset(key);
    if (dos_int21(&r)) return r.ax;
    key[DISK_KEY_MAX - 1] = 0;
    return 0;
}

uint16_t disk_search_key(const char *path, char key[DISK_KEY_MAX]) {
    return disk_key(path, key); // AH=60h keeps wildcards, as "?" for "*"
}

int16_t disk_open_unchanged(const char *path, uint8_t mode) {
    // Read access with the sharing bits asked for: SHARE still sets the
    // run against other programs' opens, and theirs against it.
    return disk_open(path, static_cast<uint8_t>(mode & ~0x07));
}

uint16_t disk_may_write(int16_t) {
    return 0;
}

int16_t disk_create_unchanged(const char *path) {
    return disk_open_unchanged(path, 0x02); // DOS has no rule of its own for a create
}

uint16_t disk_may_create(const char *path) {
    // The directory must be there: the full name is made without looking.
    char key[DISK_KEY_MAX];
    uint16_t error = disk_key(path, key);
    if (error) return error;
    char *last = strrchr(key, '\\');
    if (!last || last - key <= 2) return 0; // in a root directory
    *last = 0;
    uint16_t attributes = 0;
    bool is_directory = disk_has(key, &attributes) && (attributes & DOS_ATTR_DIRECTORY);
    return is_directory ? 0 : DOSERR_PATH_NOT_FOUND;
}

uint16_t disk_may_delete(const char *) {
    return 0;
}

uint16_t disk_may_rename(const char *, const char *, bool) {
    return 0;
}

uint16_t disk_may_set_attributes(const char *, uint16_t) {
    return 0;
}

uint16_t disk_may_copy_permissions(const char *) {
    return 0;
}

bool disk_same_drive(const char *from, const char *to) {
    char from_key[DISK_KEY_MAX], to_key[DISK_KEY_MAX];
    if (disk_key(from, from_key) || disk_key(to, to_key)) return true;
    return from_key[0] == to_key[0];
}

bool disk_one_device(const char *from, const char *to) {
    return disk_same_drive(from, to);
}

uint16_t disk_sharing_allows_change(const char *) {
    // SHARE alone knows the other programs' opens; the overlay knows its own.
    return 0;
}

void *overlay_memory_alloc(size_t size) {
    if (size > 0xFFFF) return nullptr;
    void *memory = near_alloc(static_cast<uint16_t>(size));
    if (memory) memset(memory, 0, size);
    return memory;
}

void overlay_memory_release(void *memory) {
    near_release(memory);
}
