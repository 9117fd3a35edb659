// SPDX-License-Identifier: MIT
// The near and far heaps of the hosted builds. Each block comes from the
// host's allocator (so that the sanitizers watch it), and each heap keeps
// account of its bytes against a capacity, so that the program meets
// exhausted memory where the DOS build would: 160 KiB near (room for the
// larger buffers of stream_buffers.h; the DOS program has 35.5 KiB),
// 400 KiB far unless a test says otherwise (in the test variant, also the
// start-up settings of test_settings.cpp).
//
// A block costs exactly the bytes asked for; there is no fragmentation, so
// the largest block the near heap can give is simply what is left.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/hosted/hosted.h"
#include "platform/runtime.h"
#include "platform/seams.h"

namespace {

constexpr uint32_t NEAR_HEAP_DEFAULT = 160u * 1024u;
constexpr uint32_t FAR_HEAP_DEFAULT = 400u * 1024u;
constexpr uint32_t NEAR_MAGIC = 0x4E454152; // "NEAR"
constexpr uint32_t FAR_MAGIC = 0x46415220;  // "FAR "
constexpr uint32_t DEAD_MAGIC = 0xDEADDEAD;
// New blocks are filled with this, as DOS leaves whatever was in memory:
// code that counts on zeroed blocks fails in tests rather than on a host.
constexpr uint8_t FRESH_BLOCK_FILL = 0xA5;

struct BlockHeader {
    uint32_t magic;
    uint32_t size;
};
// The header takes a whole alignment unit so the block after it stays aligned.
constexpr size_t HEADER_ROOM = alignof(std::max_align_t) > sizeof(BlockHeader)
                                   ? alignof(std::max_align_t)
                                   : sizeof(BlockHeader);

struct Heap {
    uint32_t capacity;
    uint32_t used;
    uint32_t magic;
    const char *name;
};

Heap near_heap = {NEAR_HEAP_DEFAULT, 0, NEAR_MAGIC, "near"};
Heap far_heap = {FAR_HEAP_DEFAULT, 0, FAR_MAGIC, "far"};

uint32_t heap_room(const Heap &heap) {
    return heap.used < heap.capacity ? heap.capacity - heap.used : 0;
}

void *heap_alloc(Heap &heap, uint32_t size) {
    if (size == 0 || size > heap_room(heap)) return nullptr;
    auto *raw = static_cast<uint8_t *>(malloc(HEADER_ROOM + size));
    if (!raw) return nullptr;
    BlockHeader header = {heap.magic, size};
    memcpy(raw, &header, sizeof header);
    memset(raw + HEADER_ROOM, FRESH_BLOCK_FILL, size);
    heap.used += size;
    return raw + HEADER_ROOM;
}

void heap_release(Heap &heap, void *block) {
    if (!block) return;
    uint8_t *raw = static_cast<uint8_t *>(block) - HEADER_ROOM;
    BlockHeader header;
    memcpy(&header, raw, sizeof header);
    if (header.magic != heap.magic) {
        // A DOS runtime would corrupt its heap here; stop before anything worse.
        fprintf(stderr, "kstpack: release of a block that is not a live %s-heap block\n",
                heap.name);
        abort();
    }
    header.magic = DEAD_MAGIC;
    memcpy(raw, &header, sizeof header);
    heap.used -= header.size;
    free(raw);
}

} // namespace

void *near_alloc(uint16_t size) {
    return heap_alloc(near_heap, size);
}

void near_release(void *block) {
    heap_release(near_heap, block);
}

uint16_t near_free_size(void) {
    uint32_t room = heap_room(near_heap);
    return static_cast<uint16_t>(room > UINT16_MAX ? UINT16_MAX : room);
}

FarPtr far_alloc(uint32_t size) {
    return far_from_near(heap_alloc(far_heap, size));
}

void far_release(FarPtr block) {
    heap_release(far_heap, block.p);
}

void platform_set_heap_limits(uint32_t near_bytes, uint32_t far_bytes) {
    near_heap.capacity = near_bytes;
    far_heap.capacity = far_bytes;
}

void hosted_heap_limits(uint32_t *near_bytes, uint32_t *far_bytes) {
    *near_bytes = near_heap.capacity;
    *far_bytes = far_heap.capacity;
}
