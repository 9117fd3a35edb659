// SPDX-License-Identifier: MIT
// Far memory: addresses outside the program's data segment (the far heap and
// the text screen buffer). FarPtr and the access functions come from the
// platform's far_impl.h; this header lists what every platform provides:
//
//   FarPtr   far_null();                              the null address
//   bool     far_is_null(FarPtr p);
//   FarPtr   far_make(uint16_t segment, uint16_t offset);  a real-mode address;
//            the text screen lives at B000h:0000h and B800h:0000h
//   FarPtr   far_from_near(void *p);                  a near address seen as far
//   FarPtr   far_add(FarPtr p, uint32_t bytes);       p moved on by bytes
//   uint8_t  far_peek8(FarPtr p);   uint16_t far_peek16(FarPtr p);
//   void     far_poke8(FarPtr p, uint8_t v);  void far_poke16(FarPtr p, uint16_t v);
//   void     far_copy(FarPtr destination, FarPtr source, uint16_t length);
//            one block move of length bytes; the blocks must not overlap
//   void     far_fill(FarPtr destination, uint8_t value, uint16_t length);
//
// Words are little-endian, as in the PC's memory.
#pragma once

#include "far_impl.h"
