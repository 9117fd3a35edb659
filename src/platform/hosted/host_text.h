// SPDX-License-Identifier: MIT
// HOST_TEXT("..."): a text as the formatter takes it. The hosted programs
// keep it as written (dos/host_text.h packs it).
#pragma once

#define HOST_TEXT(literal) literal
#define HOST_TEXT_FORMAT(...) __VA_ARGS__
