// SPDX-License-Identifier: MIT
// The conference bitmap over one near-heap block.
#include "driver/conf_bitmap.h"

#include <cstring>

#include "platform/runtime.h"

int16_t bitmap_alloc(ConfBitmap *bitmap, uint16_t conferences) {
    // Computed in 32 bits: 65535 conferences need 8192 bytes, which a 16-bit
    // sum would wrap to 0.
    uint32_t bytes = (static_cast<uint32_t>(conferences) + 7u) / 8u;
    bitmap->bits = nullptr;
    bitmap->bytes = 0;
    // A request for zero bytes gets no block, as from the near heap of DOS;
    // an empty bitmap would make the pack drop every record.
    if (bytes == 0) return -1;
    uint8_t *block = static_cast<uint8_t *>(near_alloc(static_cast<uint16_t>(bytes)));
    if (!block) return -1;
    memset(block, 0, bytes);
    bitmap->bits = block;
    bitmap->bytes = static_cast<uint16_t>(bytes);
    return 0;
}

void bitmap_release(ConfBitmap *bitmap) {
    if (bitmap->bits) near_release(bitmap->bits);
    bitmap->bits = nullptr;
    bitmap->bytes = 0;
}
