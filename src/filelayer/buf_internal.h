// SPDX-License-Identifier: MIT
// What the buffered file shares with the line reader that works on the same
// records; not for callers outside the file layer.
#pragma once

#include "filelayer/buf_file.h"

// Makes the record a reading one, writing back and emptying the buffer first
// when it was writing.
void buf_mark_reading(BufFile *file);
