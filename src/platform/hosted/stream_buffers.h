// The buffers of the long sequential passes on Linux and Windows, where
// memory is cheap: the conference files, the Fido file and the pack's output
// move in 32 KiB transfers, a quarter of the system calls of the DOS
// program's sizes.
#pragma once

#include <cstdint>

constexpr uint16_t STREAM_CONF_BUFFER = 32768; // each conference file, in a Fido scan
constexpr uint16_t STREAM_CONF_SCAN_LIMIT = STREAM_CONF_BUFFER; // the scan keeps them
constexpr uint16_t STREAM_FIDO_BUFFER = 32768;                  // the Fido file, read by the pack
constexpr uint16_t STREAM_FIDO_LIMIT = STREAM_FIDO_BUFFER;      // kept
constexpr uint16_t STREAM_PACK_BUFFER = 32768;                  // the pack's output
constexpr uint16_t STREAM_LINES_BUFFER = 32768; // removal lines, past the C library's buffer
