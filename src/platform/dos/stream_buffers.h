// The buffers of the long sequential passes on DOS: sized to share the near
// heap (35.5 KiB) with the conference bitmap and each other.
#pragma once

#include <cstdint>

constexpr uint16_t STREAM_CONF_BUFFER = 8192;      // each conference file, in a Fido scan
constexpr uint16_t STREAM_CONF_SCAN_LIMIT = 32768; // each, once the scan has begun, as room allows
constexpr uint16_t STREAM_FIDO_BUFFER = 8192;      // the Fido file, read by the pack
constexpr uint16_t STREAM_FIDO_LIMIT = 32768;      // the Fido file, grown as room allows
constexpr uint16_t STREAM_PACK_BUFFER = 16384;     // the pack's output
constexpr uint16_t STREAM_LINES_BUFFER = 4096;     // removal lines, when the near heap has room
