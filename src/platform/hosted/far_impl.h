// SPDX-License-Identifier: MIT
// Far memory on the hosted builds (Linux, Windows): flat pointers. A real-mode address made with
// far_make reaches the emulated video memory (B000h:0000h up to B800h:FFFFh, so B000h and B800h
// screens both fit); any other address gives null, as nothing else of the PC's memory is emulated.
#pragma once

#include <cstdint>
#include <cstring>

struct FarPtr {
    uint8_t *p;
};

// The byte of the emulated video memory at segment:offset, or null.
uint8_t *hosted_screen_segment(uint16_t segment, uint16_t offset);

inline FarPtr far_null() {
    return FarPtr{nullptr};
}
inline bool far_is_null(FarPtr p) {
    return p.p == nullptr;
}
inline FarPtr far_make(uint16_t segment, uint16_t offset) {
    return FarPtr{hosted_screen_segment(segment, offset)};
}
inline FarPtr far_from_near(void *p) {
    return FarPtr{static_cast<uint8_t *>(p)};
}
inline FarPtr far_add(FarPtr p, uint32_t bytes) {
    return FarPtr{p.p + bytes};
}
inline uint8_t far_peek8(FarPtr p) {
    return *p.p;
}
inline uint16_t far_peek16(FarPtr p) {
    return static_cast<uint16_t>(p.p[0] | (p.p[1] << 8));
}
inline void far_poke8(FarPtr p, uint8_t v) {
    *p.p = v;
}
inline void far_poke16(FarPtr p, uint16_t v) {
    p.p[0] = static_cast<uint8_t>(v);
    p.p[1] = static_cast<uint8_t>(v >> 8);
}
// memcpy and memset are not defined for null pointers, even for no bytes.
inline void far_copy(FarPtr destination, FarPtr source, uint16_t length) {
    if (length != 0) memcpy(destination.p, source.p, length);
}
inline void far_fill(FarPtr destination, uint8_t value, uint16_t length) {
    if (length != 0) memset(destination.p, value, length);
}
