// The block copy with date, time and attributes, and the plain replacement.
#include "driver/file_copy.h"

#include <cstring>

#include "filelayer/file_ops.h"
#include "filelayer/retry.h"
#include "platform/dos_file.h"
#include "platform/runtime.h"

namespace {

constexpr uint16_t COPY_BUFFER_MAX = 32768;
constexpr uint16_t COPY_BUFFER_STEP = 2048;
constexpr uint16_t COPY_BUFFER_MIN = 256;
constexpr uint8_t COPY_SOURCE_MODE = 0x20; // read, deny write
constexpr uint8_t COPY_TARGET_MODE = 0x11; // write, deny all
constexpr uint8_t EOF_MARK = 0x1A;
// The attribute bits a file may be given; directory and volume bits are not.
constexpr uint16_t SETTABLE_ATTRIBUTES =
    DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;

// The largest block worth taking: the free near heap up to 32768 bytes, in
// multiples of 2048 above 2048.
uint16_t copy_buffer_size(void) {
    uint16_t size = near_free_size();
    if (size > COPY_BUFFER_MAX) size = COPY_BUFFER_MAX;
    if (size > COPY_BUFFER_STEP) size = static_cast<uint16_t>(size - size % COPY_BUFFER_STEP);
    return size;
}

uint8_t *copy_buffer_alloc(uint16_t *size) {
    for (;;) {
        uint8_t *buffer = static_cast<uint8_t *>(near_alloc(*size));
        if (buffer || *size <= COPY_BUFFER_MIN) return buffer;
        *size = static_cast<uint16_t>(*size / 2);
    }
}

// Copies until a block shorter than the buffer: 0, 4 (read) or 5 (write).
uint16_t copy_blocks(int16_t from, int16_t to, uint8_t *buffer, uint16_t size, uint8_t cut) {
    uint32_t block = size; // before the first read the previous block counts as full
    while (block == size) {
        int32_t n = read_retry(from, buffer, size);
        if (n < 0) return COPY_READ_FAILED;
        uint16_t length = static_cast<uint16_t>(n);
        if (cut) {
            const uint8_t *mark = mem_find_byte(buffer, EOF_MARK, length);
            if (mark) length = static_cast<uint16_t>(mark - buffer);
        }
        if (write_retry(to, buffer, length) < 0) return COPY_WRITE_FAILED;
        block = length;
    }
    return COPY_OK;
}

void copy_attributes(const char *source, const char *target) {
    uint16_t attributes = 0;
    if (dos_get_attributes(source, &attributes) < 0) return;
    dos_set_attributes(target, (attributes | DOS_ATTR_ARCHIVE) & SETTABLE_ATTRIBUTES);
}

// The copy of every entry point; held is null for a plain copy_file, given
// is the caller's open source or -1 to open it by path (and close it after).
uint16_t copy_core(const char *source, int16_t given, const char *target, uint8_t cut,
                   int16_t *held, uint16_t *error_code) {
    if (held) *held = 0;
    if (strcmp(source, target) == 0) return COPY_OK;

    int16_t from = given;
    if (from < 0) {
        from = open_retry(source, COPY_SOURCE_MODE);
        if (from < 0) {
            *error_code = FileError.code;
            return COPY_NO_SOURCE;
        }
    } else if (file_seek(from, 0, 0) != 0) {
        file_capture_error(); // the seek leaves DOS's answer uncaptured
        *error_code = FileError.code;
        return COPY_READ_FAILED;
    }
    auto close_source = [&] {
        if (given < 0) file_close(from);
    };
    uint16_t time = 0, date = 0;
    bool have_time = dos_get_file_time(from, &time, &date) == 0;

    if (dos_delete(target) < 0 && held) {
        // A held copy must not cut a file that another process still holds
        // (a create would empty it under its owner); only a missing one is fine.
        file_capture_error();
        if (FileError.code != DOSERR_FILE_NOT_FOUND && FileError.code != DOSERR_PATH_NOT_FOUND) {
            *error_code = FileError.code;
            close_source();
            return COPY_NO_TARGET;
        }
    }
    // A held copy is in compatibility mode, so that its owner may rename it,
    // and that mode keeps no other create from cutting it; made with create
    // new, no one's create can. Its name taken now means another pack got
    // there first, so there is one try and no retry.
    int16_t to = held ? file_create_new(target, 0) : create_retry(target, COPY_TARGET_MODE, 0);
    if (to < 0) {
        *error_code = FileError.code;
        close_source();
        // A plain create may have made the file before its reopen failed; the
        // target was gone before it, so what is there now is this copy's. A
        // failed create new made nothing: what is there is another's.
        if (!held) dos_delete(target);
        return COPY_NO_TARGET;
    }

    uint16_t result = COPY_OK;
    uint16_t size = copy_buffer_size();
    uint8_t *buffer = copy_buffer_alloc(&size);
    if (!buffer) {
        result = COPY_NO_MEMORY;
        *error_code = DOSERR_INSUFFICIENT_MEMORY;
    } else {
        result = copy_blocks(from, to, buffer, size, cut);
        if (result != COPY_OK) *error_code = FileError.code;
        near_release(buffer);
    }

    if (have_time) dos_set_file_time(to, time, date);
    if (held && result == COPY_OK) {
        close_source();
        copy_attributes(source, target);
        *held = to;
        return COPY_OK;
    }
    file_close(to);
    close_source();
    copy_attributes(source, target);
    if (result == COPY_READ_FAILED || result == COPY_WRITE_FAILED || held) dos_delete(target);
    return result;
}

// Both paths plainly name one drive: the same drive letter and a colon, or
// both start at the root of the current drive.
bool same_drive(const char *source, const char *target) {
    if (source[0] == '\0' || source[0] != target[0]) return false;
    return (source[1] == ':' && target[1] == ':') || source[0] == '\\';
}

} // namespace

uint16_t copy_file(const char *source, const char *target, uint8_t cut_at_eof_mark) {
    uint16_t ignored = 0;
    return copy_core(source, -1, target, cut_at_eof_mark, nullptr, &ignored);
}

uint16_t copy_file_held(const char *source, const char *target, int16_t *held,
                        uint16_t *error_code) {
    return copy_core(source, -1, target, 0, held, error_code);
}

uint16_t copy_open_file_held(int16_t source_handle, const char *source, const char *target,
                             int16_t *held, uint16_t *error_code) {
    return copy_core(source, source_handle, target, 0, held, error_code);
}

uint16_t replace_file(const char *source, const char *target) {
    if (strcmp(source, target) == 0) return COPY_OK;
    if (same_drive(source, target) && dos_rename(source, target) == 0) {
        uint16_t attributes = 0;
        if (dos_get_attributes(target, &attributes) == 0)
            dos_set_attributes(target, (attributes | DOS_ATTR_ARCHIVE) & SETTABLE_ATTRIBUTES);
        return COPY_OK;
    }
    uint16_t result = copy_file(source, target, 0);
    if (result == COPY_OK) dos_delete(source);
    return result;
}
