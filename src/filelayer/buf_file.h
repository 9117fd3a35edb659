// SPDX-License-Identifier: MIT
// The buffered file: one DOS handle and one near-heap buffer, with a logical
// offset that always names the next byte the caller reads or writes.
#pragma once

#include <cstdint>

#include "filelayer/file_ops.h"

// The handle of a closed record: after buf_close, a failed open and a
// resize that found no memory. Never 0, which is standard input.
constexpr int16_t BUF_CLOSED = -1;

struct BufFile {
    int16_t handle;  // BUF_CLOSED in a closed record
    uint8_t *buffer; // owned by the record
    uint16_t size;   // capacity of the buffer
    uint16_t pos;    // next byte in the buffer
    uint16_t fill;   // valid bytes (reading) or high-water mark (writing)
    uint8_t flags;   // access bits, BUF_DIRTY, BUF_EOF
    int32_t offset;  // logical file offset
    uint8_t last_op; // BUF_OP_NONE, BUF_OP_READ or BUF_OP_WRITE
};

// Open flags of buf_open; the low byte carries DOS's access and sharing bits.
enum : uint16_t {
    BF_READ = 0x00,
    BF_WRITE = 0x01,
    BF_READWRITE = 0x02,
    BF_CREATE = 0x08,
    BF_DENY_ALL = 0x10,
    BF_DENY_WRITE = 0x20,
    BF_DENY_READ = 0x30,
    BF_DENY_NONE = 0x40,
    // Opens only a file that is there: a missing one fails as DOS reports it,
    // where a plain open for writing would make it.
    BF_EXISTING = 0x100,
};

enum : uint8_t {
    BUF_ACCESS_MASK = 0x03,
    BUF_DIRTY = 0x40, // the buffer holds bytes not yet written
    BUF_EOF = 0x80,   // a read has met the end of the data
};

enum : uint8_t { BUF_OP_NONE = 0, BUF_OP_READ = 1, BUF_OP_WRITE = 2 };

// Each call that can fail takes a last, optional FileFailure *failure, which
// receives the first failure of the call (file_ops.h): a clean-up of its own
// that fails after it changes FileError, never *failure.

// 0, or -1; a record whose open failed holds handle BUF_CLOSED and no
// buffer, which buf_close refuses.
int16_t buf_open(const char *path, uint16_t flags, BufFile *file, FileFailure *failure = nullptr);
// True from an open that succeeded until the record is closed; a record of
// zero bytes that was never opened is not open either.
bool buf_is_open(const BufFile *file);
// The same on a duplicate of handle, which the caller keeps open; the access
// bits of flags say what the record may do, and its offset starts at 0,
// whatever the handle's position.
int16_t buf_open_dup(int16_t handle, uint16_t flags, BufFile *file, FileFailure *failure = nullptr);
// Writes back what is buffered, closes the file and zeroes the record, its
// handle BUF_CLOSED. 0, or -1 when
// the write-back or the close failed, or for a record that is not open
// (which it leaves alone).
int16_t buf_close(BufFile *file, FileFailure *failure = nullptr);
// Bytes copied (fewer at the end of the data, 0 when nothing is left), or -1.
int32_t buf_read(void *destination, uint16_t count, BufFile *file, FileFailure *failure = nullptr);
// The next count bytes where they lie in the buffer of a reading record,
// when all of them are there already: a pointer to them, valid until the
// record's next call, with the offset moved past them. Otherwise null, with
// nothing moved and nothing read: buf_read then fetches them as usual. Lets a
// pass over records look at a few bytes of each without copying the rest,
// making the same reads of the file as buf_read.
// Inline: a scan asks for two views per conference, tens of thousands.
inline const uint8_t *buf_view(BufFile *file, uint16_t count) {
    // Only bytes read from the file count: a writing buffer's may not be.
    if (file->last_op != BUF_OP_READ || file->fill - file->pos < count) return nullptr;
    const uint8_t *at = file->buffer + file->pos;
    file->pos = static_cast<uint16_t>(file->pos + count);
    file->offset += count;
    return at;
}
// 0, or -1 when writing out a full buffer fails. Zero bytes change nothing.
int16_t buf_write(const void *source, uint16_t count, BufFile *file,
                  FileFailure *failure = nullptr);
// Origin 0 start, 1 logical offset, 2 end: the new logical offset, or -1
// (also when unwritten bytes could not be written back on leaving the
// buffer); 0 for any other origin. Seeks inside the buffer make no DOS call.
int32_t buf_seek(BufFile *file, int32_t offset, uint8_t origin, FileFailure *failure = nullptr);
// Writes back what is buffered and empties the buffer. 0, or -1.
int16_t buf_flush(BufFile *file, FileFailure *failure = nullptr);
// Back to offset 0, writing back what is buffered; reports nothing.
void buf_rewind(BufFile *file);
// Replaces the buffer, settling for less (down to 16 bytes) when memory is
// short: size then tells what was had. 0, or -1: no buffer at all (the file is
// then closed, as buf_close leaves it), or a record that is not open.
int16_t buf_set_size(BufFile *file, uint16_t size, FileFailure *failure = nullptr);
// For a long pass through a file: its buffer grown into the largest block the
// near heap has free (its own included), in whole sectors up to limit, when
// that is more than it has and the buffer holds nothing ahead or unwritten,
// so that no transfer is made, dropped or moved; otherwise left as it is.
void buf_grow(BufFile *file, uint16_t limit);
