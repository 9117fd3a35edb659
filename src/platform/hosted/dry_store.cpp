// SPDX-License-Identifier: MIT
// The dry run's memory on the hosted builds, where memory is plentiful: the
// overlay's tables and its block store come from the C heap, the store's
// blocks one allocation each in a table that doubles as it fills.
#include "platform/disk.h"

#include <cstdlib>
#include <cstring>

namespace {

// Blocks of the store, by number - 1; a null slot is free.
uint8_t **blocks;
uint32_t block_slots;

} // namespace

void *overlay_memory_alloc(size_t size) {
    return calloc(1, size);
}

void overlay_memory_release(void *memory) {
    free(memory);
}

void store_open(void) {}

void store_close(void) {
    for (uint32_t i = 0; i < block_slots; ++i)
        free(blocks[i]);
    free(blocks);
    blocks = nullptr;
    block_slots = 0;
}

uint16_t store_alloc(void) {
    uint32_t slot = 0;
    while (slot < block_slots && blocks[slot])
        ++slot;
    if (slot == block_slots) {
        if (block_slots >= 0xFFFF) return 0;
        uint32_t more = block_slots ? block_slots * 2 : 64;
        if (more > 0xFFFF) more = 0xFFFF;
        uint8_t **grown = static_cast<uint8_t **>(realloc(blocks, more * sizeof *blocks));
        if (!grown) return 0;
        memset(grown + block_slots, 0, (more - block_slots) * sizeof *blocks);
        blocks = grown;
        block_slots = more;
    }
    blocks[slot] = static_cast<uint8_t *>(calloc(1, OVERLAY_BLOCK_SIZE));
    return blocks[slot] ? static_cast<uint16_t>(slot + 1) : 0;
}

void store_release(uint16_t block) {
    if (block == 0 || block > block_slots) return;
    free(blocks[block - 1]);
    blocks[block - 1] = nullptr;
}

void store_read(uint16_t block, uint16_t offset, void *to, uint16_t count) {
    memcpy(to, blocks[block - 1] + offset, count);
}

bool store_write(uint16_t block, uint16_t offset, const void *from, uint16_t count) {
    memcpy(blocks[block - 1] + offset, from, count);
    return true;
}
