// The block store of the dry run: 16 KiB blocks of memory outside the data
// segment, in extended memory through an XMS driver when there is one, else
// in DOS memory. Not for the program's subsystems.
#pragma once

#include <cstdint>

constexpr uint16_t STORE_BLOCK_SIZE = 16384;

// Sets the store up (finds the XMS driver and takes a pool from it).
void store_open(void);
// Gives every block back, the XMS pool included.
void store_close(void);
// A new zeroed block: its number (never 0), or 0 when memory is full.
uint16_t store_alloc(void);
void store_release(uint16_t block);
// Copies count bytes between a block at offset and a near buffer; offset +
// count stays within the block. A write gives false when the store fails.
void store_read(uint16_t block, uint16_t offset, void *to, uint16_t count);
bool store_write(uint16_t block, uint16_t offset, const void *from, uint16_t count);
