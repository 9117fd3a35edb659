// SPDX-License-Identifier: MIT
// The dry run's block store. With an XMS driver, one pool of extended memory
// is taken at the start and handed out in blocks; XMS moves (function 0Bh)
// copy an even number of bytes, so odd edges go through a small bounce
// buffer. Without one, each block is a DOS memory block and its number is
// its segment.
#include "platform/disk.h"

#include <cstring>

#include "platform/dos/dos_host.h"
#include "platform/runtime.h"

namespace {

constexpr uint16_t POOL_LIMIT_KIB = 16384;
constexpr uint16_t POOL_BLOCKS = POOL_LIMIT_KIB / (OVERLAY_BLOCK_SIZE / 1024);
constexpr uint16_t BOUNCE_SIZE = 512;

struct XmsEntry {
    uint16_t offset, segment;
};

// The XMS move record (function 0Bh): handle 0 means a real-mode
// segment:offset address in place of the 32-bit offset.
struct __attribute__((packed)) XmsMove {
    uint32_t length;
    uint16_t source_handle;
    uint32_t source_offset;
    uint16_t target_handle;
    uint32_t target_offset;
};

XmsEntry xms_entry;
uint16_t pool_handle; // 0: no pool, blocks are DOS memory
uint16_t pool_blocks;
uint8_t pool_used[POOL_BLOCKS / 8];
uint8_t bounce[BOUNCE_SIZE + 2];

// A call of the XMS driver with AH=function; AX comes back (1: success).
uint16_t xms_call(uint16_t ax, uint16_t *dx, uint16_t si) {
    uint16_t bx = 0, d = *dx;
    asm volatile("lcallw *%[entry]"
                 : "+a"(ax), "+d"(d), "+b"(bx)
                 : "S"(static_cast<uint32_t>(si)), [entry] "m"(xms_entry)
                 : "memory", "cc", "ecx", "edi");
    *dx = d;
    return ax;
}

uint32_t real_address(const void *p) {
    return static_cast<uint32_t>(dos_data_segment()) << 16 |
           static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

bool xms_move(uint16_t source_handle, uint32_t source_offset, uint16_t target_handle,
              uint32_t target_offset, uint16_t length) {
    XmsMove move{length, source_handle, source_offset, target_handle, target_offset};
    uint16_t dx = 0;
    return xms_call(0x0B00, &dx, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&move))) == 1;
}

uint32_t pool_offset(uint16_t block, uint16_t offset) {
    return static_cast<uint32_t>(block - 1) * OVERLAY_BLOCK_SIZE + offset;
}

// Moves between the pool and the bounce buffer in even-aligned pieces of at
// most BOUNCE_SIZE bytes: [start, start + length) of the block.
bool bounce_in(uint16_t block, uint16_t start, uint16_t length) {
    return xms_move(pool_handle, pool_offset(block, start), 0, real_address(bounce), length);
}
bool bounce_out(uint16_t block, uint16_t start, uint16_t length) {
    return xms_move(0, real_address(bounce), pool_handle, pool_offset(block, start), length);
}

void far_store(uint16_t segment, uint16_t offset, const void *from, uint16_t count) {
    uint32_t to = offset, n = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb (%%esi), %%es:(%%edi)\n\tpopw %%es"
                 : "+S"(from), "+D"(to), "+c"(n)
                 : "r"(segment)
                 : "memory");
}

void far_load(void *to, uint16_t segment, uint16_t offset, uint16_t count) {
    uint32_t from = offset, n = count;
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb (%%esi), %%es:(%%edi)\n\tpopw %%ds"
                 : "+S"(from), "+D"(to), "+c"(n)
                 : "r"(segment)
                 : "memory");
}

} // namespace

void store_open(void) {
    if (pool_handle) return;
    DosRegs r;
    dos_regs_init(&r, 0x4300);
    bios_int2f(&r);
    if ((r.ax & 0xFF) != 0x80) return;
    dos_regs_init(&r, 0x4310);
    bios_int2f(&r);
    xms_entry = XmsEntry{r.bx, r.es};
    uint16_t dx = 0;
    uint16_t largest_kib = xms_call(0x0800, &dx, 0); // AX: largest free block
    if (largest_kib > POOL_LIMIT_KIB) largest_kib = POOL_LIMIT_KIB;
    uint16_t blocks = static_cast<uint16_t>(largest_kib / (OVERLAY_BLOCK_SIZE / 1024));
    if (blocks == 0) return;
    dx = static_cast<uint16_t>(blocks * (OVERLAY_BLOCK_SIZE / 1024));
    if (xms_call(0x0900, &dx, 0) != 1) return;
    pool_handle = dx;
    pool_blocks = blocks;
    memset(pool_used, 0, sizeof pool_used);
}

void store_close(void) {
    if (!pool_handle) return;
    uint16_t dx = pool_handle;
    xms_call(0x0A00, &dx, 0);
    pool_handle = 0;
}

uint16_t store_alloc(void) {
    memset(bounce, 0, sizeof bounce);
    if (!pool_handle) {
        FarPtr block = far_alloc(OVERLAY_BLOCK_SIZE);
        if (far_is_null(block)) return 0;
        for (uint16_t at = 0; at < OVERLAY_BLOCK_SIZE; at = static_cast<uint16_t>(at + BOUNCE_SIZE))
            far_store(block.segment, at, bounce, BOUNCE_SIZE);
        return block.segment;
    }
    for (uint16_t i = 0; i < pool_blocks; ++i) {
        if (pool_used[i / 8] & (1u << (i % 8))) continue;
        uint16_t block = static_cast<uint16_t>(i + 1);
        for (uint16_t at = 0; at < OVERLAY_BLOCK_SIZE; at = static_cast<uint16_t>(at + BOUNCE_SIZE))
            if (!bounce_out(block, at, BOUNCE_SIZE)) return 0;
        pool_used[i / 8] = static_cast<uint8_t>(pool_used[i / 8] | (1u << (i % 8)));
        return block;
    }
    return 0;
}

void store_release(uint16_t block) {
    if (!block) return;
    if (!pool_handle) {
        far_release(far_make(block, 0));
        return;
    }
    uint16_t i = static_cast<uint16_t>(block - 1);
    if (i < pool_blocks)
        pool_used[i / 8] = static_cast<uint8_t>(pool_used[i / 8] & ~(1u << (i % 8)));
}

void store_read(uint16_t block, uint16_t offset, void *to, uint16_t count) {
    uint8_t *p = static_cast<uint8_t *>(to);
    if (!pool_handle) {
        far_load(p, block, offset, count);
        return;
    }
    while (count > 0) {
        uint16_t start = static_cast<uint16_t>(offset & ~1u);
        uint16_t skip = static_cast<uint16_t>(offset - start);
        uint16_t n = count < BOUNCE_SIZE - skip ? count : static_cast<uint16_t>(BOUNCE_SIZE - skip);
        uint16_t length = static_cast<uint16_t>((skip + n + 1) & ~1u);
        if (!bounce_in(block, start, length)) memset(bounce, 0, length);
        memcpy(p, bounce + skip, n);
        p += n;
        offset = static_cast<uint16_t>(offset + n);
        count = static_cast<uint16_t>(count - n);
    }
}

bool store_write(uint16_t block, uint16_t offset, const void *from, uint16_t count) {
    const uint8_t *p = static_cast<const uint8_t *>(from);
    if (!pool_handle) {
        far_store(block, offset, p, count);
        return true;
    }
    while (count > 0) {
        uint16_t start = static_cast<uint16_t>(offset & ~1u);
        uint16_t skip = static_cast<uint16_t>(offset - start);
        uint16_t n = count < BOUNCE_SIZE - skip ? count : static_cast<uint16_t>(BOUNCE_SIZE - skip);
        uint16_t length = static_cast<uint16_t>((skip + n + 1) & ~1u);
        // The bytes of the even edges that the write does not cover keep
        // their value.
        if ((skip || length != n) && !bounce_in(block, start, length)) return false;
        memcpy(bounce + skip, p, n);
        if (!bounce_out(block, start, length)) return false;
        p += n;
        offset = static_cast<uint16_t>(offset + n);
        count = static_cast<uint16_t>(count - n);
    }
    return true;
}
