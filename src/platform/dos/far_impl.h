// SPDX-License-Identifier: MIT
// Far memory in the DOS build: real-mode segment:offset addresses, reached
// through the FS segment register so that DS, ES and SS always stay on the
// program's data segment, as the compiled code assumes.
#pragma once

#include <cstdint>

struct FarPtr {
    uint16_t offset;
    uint16_t segment;
};

inline FarPtr far_null() {
    return FarPtr{0, 0};
}
inline bool far_is_null(FarPtr p) {
    return p.segment == 0 && p.offset == 0;
}
inline FarPtr far_make(uint16_t segment, uint16_t offset) {
    return FarPtr{offset, segment};
}

inline FarPtr far_from_near(void *p) {
    uint16_t data_segment;
    asm("movw %%ds, %0" : "=r"(data_segment));
    return FarPtr{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)), data_segment};
}

// The result is normalised (offset below 16), so that a block of any size
// up to the end of conventional memory can be walked with far_add.
inline FarPtr far_add(FarPtr p, uint32_t bytes) {
    uint32_t linear = (static_cast<uint32_t>(p.segment) << 4) + p.offset + bytes;
    return FarPtr{static_cast<uint16_t>(linear & 0xF), static_cast<uint16_t>(linear >> 4)};
}

// The "memory" clobbers matter: a far address may be a near one in disguise
// (far_from_near), and the text screen and the BIOS data area change behind
// the compiler's back.
inline uint8_t far_peek8(FarPtr p) {
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(v)
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset))
                 : "memory");
    return v;
}

inline uint16_t far_peek16(FarPtr p) {
    uint16_t v;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(v)
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset))
                 : "memory");
    return v;
}

inline void far_poke8(FarPtr p, uint8_t v) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset)), "q"(v)
                 : "memory");
}

inline void far_poke16(FarPtr p, uint16_t v) {
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "r"(p.segment), "r"(static_cast<uint32_t>(p.offset)), "r"(v)
                 : "memory");
}

// String moves and stores address one segment each, through ES for the
// destination (and FS for the source), with the count in ECX. Each piece
// starts at a normalised address and is at most 32 KiB long, so no piece
// runs past the end of its segment; ES goes back to the data segment after.
constexpr uint16_t FAR_BLOCK_PIECE = 0x8000;

inline void far_copy(FarPtr destination, FarPtr source, uint16_t length) {
    while (length > 0) {
        uint16_t piece = length < FAR_BLOCK_PIECE ? length : FAR_BLOCK_PIECE;
        FarPtr to = far_add(destination, 0);
        FarPtr from = far_add(source, 0);
        uint32_t di = to.offset;
        uint32_t si = from.offset;
        uint32_t cx = piece;
        asm volatile("pushw %%es\n\t"
                     "movw %w3, %%es\n\t"
                     "movw %w4, %%fs\n\t"
                     "rep movsb %%fs:(%%esi), %%es:(%%edi)\n\t"
                     "popw %%es"
                     : "+D"(di), "+S"(si), "+c"(cx)
                     : "r"(to.segment), "r"(from.segment)
                     : "memory");
        destination = far_add(to, piece);
        source = far_add(from, piece);
        length = static_cast<uint16_t>(length - piece);
    }
}

inline void far_fill(FarPtr destination, uint8_t value, uint16_t length) {
    while (length > 0) {
        uint16_t piece = length < FAR_BLOCK_PIECE ? length : FAR_BLOCK_PIECE;
        FarPtr to = far_add(destination, 0);
        uint32_t di = to.offset;
        uint32_t cx = piece;
        asm volatile("pushw %%es\n\t"
                     "movw %w2, %%es\n\t"
                     "rep stosb %%al, %%es:(%%edi)\n\t"
                     "popw %%es"
                     : "+D"(di), "+c"(cx)
                     : "r"(to.segment), "a"(value)
                     : "memory");
        destination = far_add(to, piece);
        length = static_cast<uint16_t>(length - piece);
    }
}
