// SPDX-License-Identifier: MIT
// The dry run's tables, shared by its three parts: the tables themselves
// and what keeps them (dry_tables.cpp), the calls through handles
// (dry_handles.cpp) and the calls by name (dry_names.cpp). Not for anything
// outside the overlay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/disk.h"

namespace overlay {

constexpr uint8_t COPY_MODE = 0x40; // read, deny none

enum : uint8_t {
    NODE_FREE,
    NODE_DISK, // a disk file open in the run, not changed yet
    NODE_FILE, // a file of the overlay
    NODE_GONE, // the disk's entry of this name is deleted
};

struct Node {
    uint8_t state;
    bool named;     // NODE_FILE and NODE_GONE: the key is in the namespace
    uint16_t opens; // open files on it
    uint8_t attributes;
    uint16_t time, date;
    uint32_t size;
    uint16_t blocks[OVERLAY_FILE_BLOCKS]; // 0: not yet written, reads as zeros
    char key[DISK_KEY_MAX];
};

struct OpenFile {
    int8_t node;       // -1: a free slot
    uint8_t handles;   // handles on it (a duplicate shares the position)
    uint8_t mode;      // the DOS open mode
    uint32_t position; // of an overlay file; a disk file's is the disk's own
};

struct Tables {
    Node nodes[OVERLAY_NODES];
    OpenFile open_files[DOS_MAX_HANDLES];
    int8_t open_file_of[DOS_MAX_HANDLES]; // per handle; -1: not opened in the run
};

extern Tables *dry;

// --- errors ---
// A failure of the run's own making, with the answer DOS gives for the code
// (and locus, when given). Always -1.
int16_t fail(uint16_t code, uint8_t locus = 0);

// --- the data of overlay files ---
// Gives back the node's blocks beyond from_size bytes.
void free_blocks(Node *node, uint32_t from_size);

// Copies up to count bytes at position between the node's blocks and
// buffer; writing takes blocks as needed. The bytes moved: fewer than count
// when a write finds the store full.
uint16_t move_data(Node *node, uint32_t position, uint8_t *buffer, uint16_t count, bool writing);

// --- names and nodes ---
// The named file or removal mark of key, or -1.
int find_named(const char *key);

// The node of the disk file key that the run has open unchanged, or -1.
int find_disk(const char *key);

// Whether the run has given key a file or a removal mark of its own, which
// hides the disk's entry of the name from find first.
bool hidden_by_overlay(const char *key);

// Frees the node and its blocks.
void free_node(int i);

// A fresh node; -1 when the table is full.
int new_node(const char *key, uint8_t state);

// Takes a file of the overlay out of the namespace; its handles keep it.
void unname(int i);

// Hides the disk's entry of key. False when the table is full.
bool mark_gone(const char *key);

// The directory part of a key, with its separator: its length.
size_t directory_length(const char *key);

// --- handles ---
// The run's open file of a handle, or null for a handle not opened in it.
OpenFile *open_file_of(int16_t handle);

// Whether the run's own opens of the node refuse a new open with mode.
bool own_opens_refuse(int node, uint8_t mode);

// True when a handle of the run holds the node in a sharing mode, which, as
// on DOS, bars its delete, rename and attribute change.
bool held_in_sharing_mode(int node);

// Registers handle (a handle of the disk services) as an open of node.
int16_t attach(int16_t handle, int node, uint8_t mode);

// Brings the unchanged disk file of node into the overlay before its first
// change, through handle, one of its handles; every handle on it follows. It
// takes the name unless the run has given the name to another entry since.
// False, with the error recorded, when it cannot.
bool take_from_disk(int node, int16_t handle);

// The disk file at path (key) as a file of the overlay: the one the run has
// open, taken in, or a fresh copy. The node, or -1 (the error recorded).
int overlay_copy_of(const char *path, const char *key);

// Dates the node now, packed as DOS packs a file's date and time.
void stamp_now(Node *node);

// The key of path and its node (a named file or removal, or -1); false,
// with the error recorded, when the disk cannot name path.
bool look_up(const char *path, char *key, int *node);

// Whether an entry that the disk has at path, open in the run as node (or
// -1), may be deleted, renamed or re-attributed as far as sharing goes.
uint16_t sharing_allows_change(const char *path, int node, bool on_disk);

// What SHARE does before a change by name that it allows: the run's own
// handles on the file, which are all in compatibility mode then, are closed
// first and answer invalid handle from then on.
void close_own_opens(int node);

} // namespace overlay
