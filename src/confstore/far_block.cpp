// Far-memory fill and copy over the platform's peek and poke.
#include "confstore/far_block.h"

void far_fill(FarPtr destination, uint8_t value, uint16_t length) {
    // The byte fills both halves, so 0x07 becomes 0x0707.
    uint16_t pair = static_cast<uint16_t>(value | (value << 8));
    uint16_t done = 0;
    for (; done + 1 < length; done += 2)
        far_poke16(far_add(destination, done), pair);
    if (done < length) far_poke8(far_add(destination, done), value);
}

void far_copy(FarPtr destination, FarPtr source, uint16_t length) {
    uint16_t done = 0;
    // Going upwards, a destination that starts inside the source range would overwrite bytes not
    // yet read.
    for (; done + 1 < length; done += 2)
        far_poke16(far_add(destination, done), far_peek16(far_add(source, done)));
    // For a 739-byte record the pairs stop at done = 738, leaving this last byte.
    if (done < length) far_poke8(far_add(destination, done), far_peek8(far_add(source, done)));
}
