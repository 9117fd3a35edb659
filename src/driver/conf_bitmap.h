// SPDX-License-Identifier: MIT
// The conference bitmap: one bit per conference number, set while the
// conference is a Fido conference of which no record has been kept yet.
#pragma once

#include <cstdint>

// Conference n lies in byte n / 8, bit n % 8 (bit 0 the least significant).
struct ConfBitmap {
    uint8_t *bits;  // (conferences + 7) / 8 bytes from the near heap, or null
    uint16_t bytes; // size of the block
};

// Takes a zero-filled block for the given number of conferences from the near
// heap. 0, or -1 with bits null (no memory; also for 0 conferences, whose
// empty request the near heap refuses).
int16_t bitmap_alloc(ConfBitmap *bitmap, uint16_t conferences);
// Gives the block back and empties the record; harmless on an empty one.
void bitmap_release(ConfBitmap *bitmap);

// The number must lie below the conference count the bitmap was sized for.
// Inline: the scan and the pack ask once for each of tens of thousands.
inline void bitmap_set(ConfBitmap *bitmap, uint16_t number) {
    bitmap->bits[number / 8u] =
        static_cast<uint8_t>(bitmap->bits[number / 8u] | (1u << (number % 8u)));
}
inline void bitmap_clear(ConfBitmap *bitmap, uint16_t number) {
    bitmap->bits[number / 8u] =
        static_cast<uint8_t>(bitmap->bits[number / 8u] & ~(1u << (number % 8u)));
}
// 1 when the conference's bit is set, else 0.
inline int16_t bitmap_test(const ConfBitmap *bitmap, uint16_t number) {
    return (bitmap->bits[number / 8u] >> (number % 8u)) & 1u;
}
