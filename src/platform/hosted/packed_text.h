// SPDX-License-Identifier: MIT
// PACKED_TEXT("..."): a text as the formatter takes it. The hosted programs
// keep it as written (dos/packed_text.h packs it).
#pragma once

#define PACKED_TEXT(literal) literal
#define PACKED_TEXT_FORMAT(...) __VA_ARGS__
