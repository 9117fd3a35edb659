// SPDX-License-Identifier: MIT
// The buffered file: block reads and writes, seeks, flush and resizing over
// one handle and one near-heap buffer. The logical offset always names the
// caller's next byte; where the DOS handle stands follows from the state:
//   idle    (last_op 0): pos = fill = 0, the handle at offset;
//   reading (last_op 1): the buffer holds the file from offset - pos, and the
//                        handle stands at offset - pos + fill;
//   writing (last_op 2): bytes 0 to fill - 1 belong at offset - pos onward, and
//                        the handle stands at offset - pos.
#include "filelayer/buf_file.h"

#include <cstring>

#include "filelayer/buf_internal.h"
#include "filelayer/file_ops.h"
#include "filelayer/retry.h"
#include "platform/runtime.h"

namespace {

constexpr uint16_t OPEN_MODE_MASK = 0x73; // access and sharing bits
constexpr uint16_t OPEN_BUFFER_SIZE = 2048;
constexpr uint16_t OPEN_BUFFER_MIN = 64;
constexpr uint16_t RESIZE_BUFFER_MIN = 16;
constexpr uint16_t SECTOR_SIZE = 512;
constexpr uint16_t ALIGNED_READ_MIN = 4 * SECTOR_SIZE; // larger buffers stream

bool in_registry(int16_t handle) {
    return handle >= 1 && handle < FILE_HANDLE_SLOTS;
}

bool writable(const BufFile *file) {
    return (file->flags & BUF_ACCESS_MASK) != 0;
}

// Writes back the buffer's first fill bytes when they are unwritten and the
// file was opened for writing. 0, or -1 (the bytes are then lost).
int16_t write_back(BufFile *file, FileFailure *failure) {
    if (!(file->flags & BUF_DIRTY) || !writable(file)) return 0;
    return write_retry(file->handle, file->buffer, file->fill, failure);
}

void empty_buffer(BufFile *file) {
    file->pos = 0;
    file->fill = 0;
    file->last_op = BUF_OP_NONE;
    file->flags &= static_cast<uint8_t>(~(BUF_EOF | BUF_DIRTY));
}

// The handle by the first rule that applies; a plain open of a missing file
// creates it when the access writes (unless BF_EXISTING), and otherwise starts
// the retry policy.
int16_t open_handle(const char *path, uint16_t flags, uint8_t mode, FileFailure *failure) {
    if (flags & BF_CREATE) return create_retry(path, mode, 0, failure);
    int16_t handle = file_open(path, mode);
    if (handle != -1) return handle;
    if (!(flags & BF_EXISTING) && (mode & BUF_ACCESS_MASK) != 0 && file_exists(path) == 0xFF)
        return create_retry(path, mode, 0, failure);
    return open_retry(path, mode, failure);
}

// Leaves the buffered data before a seek to elsewhere: unwritten bytes are
// written back, read-ahead is dropped. 0, or -1 when the write-back failed.
int16_t leave_buffer(BufFile *file, FileFailure *failure) {
    if (file->flags & BUF_DIRTY) return buf_flush(file, failure);
    file->pos = 0;
    file->fill = 0;
    return 0;
}

// Zeroes a record the layer is done with, its handle the one closed value.
void mark_closed(BufFile *file) {
    memset(file, 0, sizeof *file);
    file->handle = BUF_CLOSED;
}

} // namespace

bool buf_is_open(const BufFile *file) {
    return in_registry(file->handle) && file->buffer != nullptr &&
           BufferRegistry[file->handle] == file->buffer;
}

void buf_mark_reading(BufFile *file) {
    if (file->last_op == BUF_OP_WRITE) buf_flush(file);
    file->last_op = BUF_OP_READ;
}

namespace {

// Sets up the record on a handle just had (or -1, its failure given): the
// buffer as buf_open gives it, or the handle closed again.
int16_t attach(int16_t handle, uint8_t mode, BufFile *file, FileFailure *failure) {
    file->offset = 0;
    file->handle = handle;
    file->buffer = nullptr;
    file->size = 0;
    file->pos = 0;
    file->fill = 0;
    file->flags = 0;
    file->last_op = BUF_OP_NONE;
    if (handle == -1) return -1;

    uint16_t size = OPEN_BUFFER_SIZE;
    uint8_t *buffer = static_cast<uint8_t *>(near_alloc(size));
    while (!buffer && size > OPEN_BUFFER_MIN) {
        size /= 2;
        buffer = static_cast<uint8_t *>(near_alloc(size));
    }
    if (!buffer || !in_registry(handle)) {
        if (buffer) near_release(buffer);
        file_note_condition(FK_NO_BUFFER);
        file_failed(failure, nullptr);
        file_close(handle);
        // The handle number is free again and may soon belong to another file.
        file->handle = BUF_CLOSED;
        file->offset = 0;
        return -1;
    }
    file->buffer = buffer;
    file->size = size;
    file->flags = static_cast<uint8_t>(mode & BUF_ACCESS_MASK);
    BufferRegistry[handle] = buffer;
    return 0;
}

} // namespace

int16_t buf_open(const char *path, uint16_t flags, BufFile *file, FileFailure *failure) {
    uint8_t mode = static_cast<uint8_t>(flags & OPEN_MODE_MASK);
    return attach(open_handle(path, flags, mode, failure), mode, file, failure);
}

int16_t buf_open_dup(int16_t handle, uint16_t flags, BufFile *file, FileFailure *failure) {
    return attach(file_dup(handle, failure), static_cast<uint8_t>(flags & BUF_ACCESS_MASK), file,
                  failure);
}

int16_t buf_close(BufFile *file, FileFailure *failure) {
    if (!buf_is_open(file)) return file_failed(failure, nullptr);
    int16_t result = write_back(file, failure);
    // A close that fails after a failed write-back leaves that one given.
    if (file_close(file->handle, result == 0 ? failure : nullptr) < 0) result = -1;
    near_release(file->buffer);
    BufferRegistry[file->handle] = nullptr;
    mark_closed(file);
    return result;
}

int16_t buf_flush(BufFile *file, FileFailure *failure) {
    bool wrote = (file->flags & BUF_DIRTY) && writable(file);
    int16_t result = write_back(file, failure) == -1 ? -1 : 0;
    // Where the handle stands follows from the state (see the top of this
    // file); it is moved only when that is not the logical offset, and after
    // a failed write-back, which may have moved it part of the way.
    int32_t at = file->offset;
    if (file->last_op == BUF_OP_READ || (file->last_op == BUF_OP_WRITE && wrote))
        at = file->offset - file->pos + file->fill;
    else if (file->last_op == BUF_OP_WRITE)
        at = file->offset - file->pos;
    if (result == -1 || at != file->offset) file_seek(file->handle, file->offset, 0);
    empty_buffer(file);
    return result;
}

void buf_rewind(BufFile *file) {
    write_back(file, nullptr);
    file_seek(file->handle, 0, 0);
    file->offset = 0;
    empty_buffer(file);
    FileError.code = 0;
}

int32_t buf_read(void *destination, uint16_t count, BufFile *file, FileFailure *failure) {
    buf_mark_reading(file);
    uint8_t *out = static_cast<uint8_t *>(destination);
    int32_t total = 0;
    for (;;) {
        uint16_t avail;
        if (file->pos < file->fill) {
            avail = static_cast<uint16_t>(file->fill - file->pos);
        } else {
            if (file->flags & BUF_EOF) return total;
            // A streaming read that starts inside a sector (after a seek to a
            // record) stops at a sector's start, and the next ones are whole
            // sectors: DOS moves those straight into the buffer, and each
            // part of a sector through a buffer of its own.
            uint16_t ask = file->size;
            if (ask > ALIGNED_READ_MIN)
                ask = static_cast<uint16_t>(ask - file->offset % SECTOR_SIZE);
            int32_t got = read_retry(file->handle, file->buffer, ask, failure);
            if (got == -1) return -1;
            if (FileError.kind == FK_SHORT_READ && FileError.code != 0) {
                file->flags |= BUF_EOF;
                if (got == 0) return total;
            }
            file->fill = static_cast<uint16_t>(got);
            file->pos = 0;
            avail = file->fill;
        }
        if (avail >= count) {
            rt_copy(out, file->buffer + file->pos, count);
            file->pos = static_cast<uint16_t>(file->pos + count);
            file->offset += count;
            return total + count;
        }
        rt_copy(out, file->buffer + file->pos, avail);
        file->offset += avail;
        total += avail;
        out += avail;
        count = static_cast<uint16_t>(count - avail);
        file->pos = 0;
        file->fill = 0;
    }
}

int16_t buf_write(const void *source, uint16_t count, BufFile *file, FileFailure *failure) {
    // Nothing to write changes nothing, not even the direction.
    if (count == 0) return 0;
    if (file->last_op == BUF_OP_READ) buf_flush(file);
    file->last_op = BUF_OP_WRITE;
    const uint8_t *in = static_cast<const uint8_t *>(source);
    for (;;) {
        uint16_t room = static_cast<uint16_t>(file->size - file->pos);
        if (room != 0) {
            if (count <= room) {
                rt_copy(file->buffer + file->pos, in, count);
                file->pos = static_cast<uint16_t>(file->pos + count);
                file->offset += count;
                if (file->pos > file->fill) file->fill = file->pos;
                file->flags |= BUF_DIRTY;
                return 0;
            }
            rt_copy(file->buffer + file->pos, in, room);
            // The buffer is full: its high-water mark is its end, so that a
            // failed write-out below leaves every byte for a later flush.
            file->pos = file->size;
            file->fill = file->size;
            file->offset += room;
            in += room;
            count = static_cast<uint16_t>(count - room);
            file->flags |= BUF_DIRTY;
        }
        if (file->flags & BUF_DIRTY) {
            if (write_retry(file->handle, file->buffer, file->size, failure) == -1) return -1;
        }
        file->pos = 0;
        file->fill = 0;
        file->flags &= static_cast<uint8_t>(~BUF_DIRTY);
    }
}

int32_t buf_seek(BufFile *file, int32_t offset, uint8_t origin, FileFailure *failure) {
    file->flags &= static_cast<uint8_t>(~BUF_EOF);
    if (origin == 2) {
        int16_t left = leave_buffer(file, failure);
        file->offset = file_seek(file->handle, offset, 2, left == -1 ? nullptr : failure);
        return left == -1 ? -1 : file->offset;
    }
    int32_t target;
    if (origin == 0)
        target = offset;
    else if (origin == 1)
        target = file->offset + offset;
    else
        return 0;
    if (target == file->offset) return target;

    int32_t start = file->offset - file->pos;
    if (start <= target && target <= start + file->fill) {
        file->pos = static_cast<uint16_t>(file->pos + (target - file->offset));
        file->offset = target;
        return target;
    }
    int16_t left = leave_buffer(file, failure);
    file->offset = file_seek(file->handle, target, 0, left == -1 ? nullptr : failure);
    // Unwritten bytes that could not be written back are lost: say so.
    return left == -1 ? -1 : file->offset;
}

int16_t buf_set_size(BufFile *file, uint16_t size, FileFailure *failure) {
    if (!buf_is_open(file)) return file_failed(failure, nullptr);
    if (size == file->size) return 0;
    buf_flush(file);
    near_release(file->buffer);
    file->buffer = nullptr;
    BufferRegistry[file->handle] = nullptr;
    file->size = size;
    uint8_t *buffer = static_cast<uint8_t *>(near_alloc(file->size));
    while (!buffer && file->size > RESIZE_BUFFER_MIN) {
        file->size /= 2;
        buffer = static_cast<uint8_t *>(near_alloc(file->size));
    }
    if (!buffer) {
        file_note_condition(FK_NO_BUFFER);
        file_failed(failure, nullptr);
        file_close(file->handle);
        mark_closed(file);
        return -1;
    }
    file->buffer = buffer;
    BufferRegistry[file->handle] = buffer;
    return 0;
}

void buf_grow(BufFile *file, uint16_t limit) {
    if (!buf_is_open(file) || file->pos != file->fill || (file->flags & BUF_DIRTY)) return;
    // The buffer's own block counts as free: it is given back, then asked
    // for again at the larger size, or at its own, which the room just
    // given back always holds.
    near_release(file->buffer);
    uint16_t size = near_free_size();
    if (size > limit) size = limit;
    size = static_cast<uint16_t>(size - size % SECTOR_SIZE);
    if (size > file->size) file->size = size;
    file->buffer = static_cast<uint8_t *>(near_alloc(file->size));
    BufferRegistry[file->handle] = file->buffer;
    file->pos = 0;
    file->fill = 0;
}
