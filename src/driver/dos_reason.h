// SPDX-License-Identifier: MIT
// DOS's reasons for a failure, in the words a sysop reads on stderr.
#pragma once

#include <cstdint>

// The words for an extended error code or one of the file layer's own codes,
// e.g. "sharing violation"; null for a code without words of its own.
const char *dos_reason(uint16_t code);
// The words for a reason of dos_get_refusal, e.g. "a symbolic link"; null
// for none.
const char *dos_refusal_reason(uint8_t reason);
