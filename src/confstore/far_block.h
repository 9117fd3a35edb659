// Filling and copying far memory, the way records move between the caller's
// memory and the conference cache. Both work two bytes at a time, with a last
// single byte when the length is odd.
#pragma once

#include <cstdint>

#include "platform/far_mem.h"

// Sets length bytes at destination to value.
void far_fill(FarPtr destination, uint8_t value, uint16_t length);
// Copies length bytes from source to destination, forwards.
void far_copy(FarPtr destination, FarPtr source, uint16_t length);
