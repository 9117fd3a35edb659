// SPDX-License-Identifier: MIT
// Reading DOS text files line by line through a BufFile: a CR ends a line, an
// LF right after it is skipped (also when it arrives with the next refill),
// and a Ctrl-Z ends the text. Lines are copied straight from the buffer.
#include "filelayer/line_read.h"

#include <cstring>

#include "filelayer/buf_internal.h"
#include "filelayer/file_ops.h"
#include "filelayer/retry.h"

namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CTRL_Z = 0x1A;

void take(BufFile *file, uint16_t count) {
    file->pos = static_cast<uint16_t>(file->pos + count);
    file->offset += count;
}

bool at_byte(const BufFile *file, uint8_t value) {
    return file->pos < file->fill && file->buffer[file->pos] == value;
}

// Refills the used-up buffer with one read of its size and cuts the data at
// the first Ctrl-Z. 0, or -1 when the read failed.
int16_t refill_lines(BufFile *file, FileFailure *failure) {
    int32_t got = read_retry(file->handle, file->buffer, file->size, failure);
    if (got == -1) return -1;
    uint16_t count = static_cast<uint16_t>(got);
    uint8_t *mark = mem_find_byte(file->buffer, CTRL_Z, count);
    if (mark) {
        *mark = 0;
        count = static_cast<uint16_t>(mark - file->buffer);
        file->flags |= BUF_EOF;
        // The handle must stand just after the buffered data, that is at the
        // Ctrl-Z, so that a seek and a block read later go on from there
        // rather than after the bytes that were read and cut off.
        file_seek(file->handle, file->offset + count, 0);
    } else if (FileError.kind == FK_SHORT_READ && FileError.code != 0) {
        file->flags |= BUF_EOF;
    }
    file->fill = count;
    file->pos = 0;
    return 0;
}

// Takes the CR at pos and an LF right after it, refilling first when the CR
// was the last byte of the buffered data. 0, or -1 when that refill failed.
int16_t take_line_end(BufFile *file, FileFailure *failure) {
    take(file, 1);
    if (file->pos == file->fill && !(file->flags & BUF_EOF)) {
        if (refill_lines(file, failure) == -1) return -1;
    }
    if (at_byte(file, LF)) take(file, 1);
    return 0;
}

} // namespace

int16_t buf_read_line(char *destination, uint16_t room, BufFile *file, FileFailure *failure) {
    if (room < 2) {
        if (room == 1) destination[0] = '\0';
        return -1;
    }
    buf_mark_reading(file);
    uint16_t max = static_cast<uint16_t>(room - 1);
    char *out = destination;
    auto store = [&](uint16_t count) {
        memcpy(out, file->buffer + file->pos, count);
        out += count;
        take(file, count);
    };

    for (;;) {
        if (file->pos >= file->fill) {
            if (file->flags & BUF_EOF) return -1;
            if (refill_lines(file, failure) == -1) return -1;
            if (file->fill == 0) {
                if (out == destination) return -1;
                *out = '\0';
                return 1;
            }
        }
        if (at_byte(file, LF)) take(file, 1);

        uint16_t left = static_cast<uint16_t>(file->fill - file->pos);
        const uint8_t *data = file->buffer + file->pos;
        const uint8_t *cr = mem_find_byte(data, CR, left);
        if (cr) {
            uint16_t length = static_cast<uint16_t>(cr - data);
            if (length > max) {
                store(max);
                *out = '\0';
                return 1;
            }
            store(length);
            *out = '\0';
            return take_line_end(file, failure) == -1 ? -1 : 0;
        }
        if (left > max || (left == max && (file->flags & BUF_EOF))) {
            store(max);
            *out = '\0';
            return 1;
        }
        if (left == max) {
            // The line fills the room exactly and reaches the end of the
            // buffered data: only the next byte tells whether the line ends
            // here (its CR) or goes on. Without this look a line of exactly
            // room - 1 characters would split into a piece and an empty line,
            // depending on where the buffer happens to end.
            store(max);
            *out = '\0';
            if (refill_lines(file, failure) == -1) return -1;
            if (!at_byte(file, CR)) return 1;
            return take_line_end(file, failure) == -1 ? -1 : 0;
        }
        store(left);
        file->pos = 0;
        file->fill = 0;
        if (file->flags & BUF_EOF) {
            *out = '\0';
            return 1;
        }
        max = static_cast<uint16_t>(max - left);
    }
}
