// SPDX-License-Identifier: MIT
// The near heap: the room of the data segment between the static data and
// the stack, handed out first-fit. Each block starts with a 4-byte header;
// free neighbours are merged as the heap is walked.
#include <cstdint>

#include "platform/dos/dos_host.h"
#include "platform/runtime.h"

extern "C" char __near_heap_start[], __near_heap_end[];

namespace {

constexpr uint16_t BLOCK_USED = 0xA55A;
constexpr uint16_t BLOCK_FREE = 0x0000;
constexpr uint16_t HEADER_SIZE = 4;

struct BlockHeader {
    uint16_t size; // the whole block, header included; a multiple of 4
    uint16_t state;
};

BlockHeader *heap_first;
char *heap_limit;

BlockHeader *block_after(BlockHeader *b) {
    return reinterpret_cast<BlockHeader *>(reinterpret_cast<char *>(b) + b->size);
}

bool in_heap(BlockHeader *b) {
    return reinterpret_cast<char *>(b) < heap_limit;
}

// Folds the free blocks that follow a free block into it.
void merge_following(BlockHeader *b) {
    for (BlockHeader *next = block_after(b); in_heap(next) && next->state == BLOCK_FREE;
         next = block_after(b))
        b->size = static_cast<uint16_t>(b->size + next->size);
}

} // namespace

void near_heap_init(void) {
    heap_first = reinterpret_cast<BlockHeader *>(__near_heap_start);
    heap_limit = __near_heap_end;
    heap_first->size = static_cast<uint16_t>(__near_heap_end - __near_heap_start);
    heap_first->state = BLOCK_FREE;
}

void *near_alloc(uint16_t size) {
    if (size == 0 || size > 0xFFF0) return nullptr;
    uint16_t need = static_cast<uint16_t>(((size + 3u) & ~3u) + HEADER_SIZE);
    for (BlockHeader *b = heap_first; in_heap(b); b = block_after(b)) {
        if (b->state != BLOCK_FREE) continue;
        merge_following(b);
        if (b->size < need) continue;
        if (b->size - need >= 2 * HEADER_SIZE) {
            BlockHeader *rest = reinterpret_cast<BlockHeader *>(reinterpret_cast<char *>(b) + need);
            rest->size = static_cast<uint16_t>(b->size - need);
            rest->state = BLOCK_FREE;
            b->size = need;
        }
        b->state = BLOCK_USED;
        return reinterpret_cast<char *>(b) + HEADER_SIZE;
    }
    return nullptr;
}

void near_release(void *block) {
    if (!block) return;
    char *p = static_cast<char *>(block) - HEADER_SIZE;
    // A pointer that is not one of ours is left alone rather than breaking
    // the heap's chain.
    if (p < __near_heap_start || p >= heap_limit) return;
    BlockHeader *b = reinterpret_cast<BlockHeader *>(p);
    if (b->state != BLOCK_USED) return;
    b->state = BLOCK_FREE;
}

uint16_t near_free_size(void) {
    uint16_t largest = 0;
    for (BlockHeader *b = heap_first; in_heap(b); b = block_after(b)) {
        if (b->state != BLOCK_FREE) continue;
        merge_following(b);
        if (b->size - HEADER_SIZE > largest) largest = static_cast<uint16_t>(b->size - HEADER_SIZE);
    }
    return largest;
}
