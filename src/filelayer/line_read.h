// SPDX-License-Identifier: MIT
// Reading DOS text files line by line through a BufFile.
#pragma once

#include <cstdint>

#include "filelayer/buf_file.h"

// Reads the next line into destination (room bytes with the zero, at least 2).
// 0: a whole line; 1: a piece without its CR (the line is longer than the room,
// or the data ended); -1: no data left, or a read failed (its failure into
// *failure, when not null, as file_ops.h gives it).
int16_t buf_read_line(char *destination, uint16_t room, BufFile *file,
                      FileFailure *failure = nullptr);
