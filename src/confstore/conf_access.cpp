// SPDX-License-Identifier: MIT
// Reading conference records through the store's cache and writing them to
// both conference files.
#include "confstore/conf_access.h"

#include <cstring>

#include "confstore/conf_store.h"
#include "filelayer/file_ops.h"

namespace {

constexpr uint16_t CONF_NUMBER_LIMIT = 0xFFFF;

int32_t main_offset(uint16_t n) {
    return int32_t(CONF_MAIN_HEADER_SIZE + uint32_t(n) * CONF_MAIN_SIZE);
}
int32_t add_offset(uint16_t n) {
    return int32_t(uint32_t(n) * CONF_ADD_SIZE);
}

FarPtr cache_entry(uint16_t index) {
    return far_add(conf_store.cache, uint32_t(index) * CONF_RECORD_SIZE);
}

// Reads only between conf_open and conf_close touch the block or the files.
// Files that have been read from are open (a closed record is all zeros):
// a scan asks for tens of thousands of records.
bool store_is_open(void) {
    if (conf_store.cache_mode == CONF_CACHE_ALL) return !far_is_null(conf_store.cache);
    if (conf_store.main_file.last_op == BUF_OP_READ && conf_store.add_file.last_op == BUF_OP_READ)
        return true;
    return buf_is_open(&conf_store.main_file) && buf_is_open(&conf_store.add_file);
}

void read_recent(uint16_t n, ConfRecord *record) {
    for (uint16_t k = 0; k < CONF_RECENT_SLOTS; ++k) {
        if (conf_store.slots[k].conf_number == n) {
            far_copy(far_from_near(record), cache_entry(conf_store.slots[k].slot),
                     CONF_RECORD_SIZE);
            return;
        }
    }
    memmove(&conf_store.slots[1], &conf_store.slots[0], (CONF_RECENT_SLOTS - 1) * sizeof(ConfSlot));
    conf_load(n, record);
    uint16_t slot = conf_store.next_slot;
    far_copy(cache_entry(slot), far_from_near(record), CONF_RECORD_SIZE);
    conf_store.slots[0] = ConfSlot{n, slot};
    conf_store.next_slot = static_cast<uint16_t>((slot + 1) % CONF_RECENT_SLOTS);
}

// The first failure of the files is kept for the caller; a record that the
// end of a short file cuts is no failure of the file.
void note_read_error(const BufFile *file) {
    if (conf_store.read_error != 0) return;
    conf_store.read_cause =
        FileError.code != 0 ? file_cause() : FileCause{FE_SHORT_READ, FK_SHORT_READ, 0};
    conf_store.read_error = conf_store.read_cause.code;
    const char *path = "";
    if (file->handle >= 0 && file->handle < FILE_HANDLE_SLOTS) path = OpenNameTable[file->handle];
    strncpy(conf_store.read_error_path, path, sizeof(conf_store.read_error_path) - 1);
    conf_store.read_error_path[sizeof(conf_store.read_error_path) - 1] = '\0';
}

// One half of a record: where it lies in the file's buffer when all of it is
// there, otherwise read into copy; a half that cannot be read whole counts
// as zero bytes (copy, cleared).
const uint8_t *load_half(BufFile *file, int32_t offset, uint8_t *copy, uint16_t size) {
    // In a scan in order the half is next in its buffer: no seek to make.
    const uint8_t *bytes = file->offset == offset ? buf_view(file, size) : nullptr;
    if (bytes) return bytes;
    int32_t got = -1;
    if (buf_seek(file, offset, 0) == offset) {
        got = buf_read(copy, size, file);
        if (got == size) return copy;
    }
    if (got < 0) note_read_error(file);
    memset(copy, 0, size);
    return copy;
}

// Writes one half of a record at offset and out to the file; 0, or -1 with
// the cause in FileError.
int16_t put_half(BufFile *file, int32_t offset, const uint8_t *bytes, uint16_t size) {
    if (buf_flush(file) < 0 || buf_seek(file, offset, 0) != offset) return -1;
    if (buf_write(bytes, size, file) < 0) return -1;
    return buf_flush(file);
}

// Record n from both files, composed whole or only in the bytes of the Fido
// test (conf_read_fido_bytes). Sequential numbers find both files already in
// place, so an ascending scan reads each buffer once; the main half's place
// in its buffer stays good while the other file is read.
void load_record(uint16_t n, ConfRecord *record, bool whole) {
    ConfMainRecord main_copy;
    ConfAddRecord add_copy;
    const uint8_t *main =
        load_half(&conf_store.main_file, main_offset(n), main_copy.bytes, CONF_MAIN_SIZE);
    const uint8_t *add =
        load_half(&conf_store.add_file, add_offset(n), add_copy.bytes, CONF_ADD_SIZE);
    if (whole) {
        conf_compose(reinterpret_cast<const ConfMainRecord *>(main),
                     reinterpret_cast<const ConfAddRecord *>(add), record);
        return;
    }
    // conf_compose's name is the main file's part, then the additional one's:
    // its first byte is the second's when the first is empty.
    uint8_t head = main[CONF_MAIN_NAME];
    record->bytes[CONF_REC_NAME] = head != 0 ? head : add[CONF_ADD_NAME_TAIL];
    record->bytes[CONF_REC_NET_FLAG] = main[CONF_MAIN_NET_FLAG];
    record->bytes[CONF_REC_NET_TYPE] = add[CONF_ADD_NET_TYPE];
}

void read_record(uint16_t n, ConfRecord *record, bool whole) {
    if (!store_is_open() || n >= conf_store.count) {
        memset(record->bytes, 0, sizeof(record->bytes));
        if (conf_store.extend && n >= conf_store.count) conf_store.extend(n, record);
        return;
    }
    switch (conf_store.cache_mode) {
    case CONF_CACHE_ALL:
        // The block holds only the configured conferences.
        if (n < conf_store.cache_records)
            far_copy(far_from_near(record), cache_entry(n), CONF_RECORD_SIZE);
        else
            memset(record->bytes, 0, sizeof(record->bytes));
        return;
    case CONF_CACHE_RECENT:
        // The cache keeps whole records.
        read_recent(n, record);
        return;
    default:
        load_record(n, record, whole);
        return;
    }
}

} // namespace

void conf_load(uint16_t n, ConfRecord *record) {
    load_record(n, record, true);
}

void conf_read(uint16_t n, ConfRecord *record) {
    read_record(n, record, true);
}

void conf_read_fido_bytes(uint16_t n, ConfRecord *record) {
    read_record(n, record, false);
}

int16_t conf_write(uint16_t n, const ConfRecord *record) {
    if (!buf_is_open(&conf_store.main_file) || !buf_is_open(&conf_store.add_file)) return -1;
    // The 16-bit count cannot reach past 65,535 records: a record 65,535 would
    // wrap it to 0, after which every read would write zeros over record n.
    if (n == CONF_NUMBER_LIMIT) return -1;
    ConfMainRecord main;
    ConfAddRecord add;
    BufFile *main_file = &conf_store.main_file;
    BufFile *add_file = &conf_store.add_file;
    conf_split(&main, &add, record);

    if (put_half(main_file, main_offset(n), main.bytes, CONF_MAIN_SIZE) < 0 ||
        put_half(add_file, add_offset(n), add.bytes, CONF_ADD_SIZE) < 0)
        return -1;

    if (n > conf_store.count) {
        // The gap before n is filled with zero records; the count grows only
        // once both files hold them, so that a failure leaves it true.
        memset(main.bytes, 0, sizeof(main.bytes));
        memset(add.bytes, 0, sizeof(add.bytes));
        if (buf_seek(main_file, main_offset(conf_store.count), 0) < 0 ||
            buf_seek(add_file, add_offset(conf_store.count), 0) < 0)
            return -1;
        for (uint16_t gap = conf_store.count; gap < n; ++gap)
            if (buf_write(main.bytes, CONF_MAIN_SIZE, main_file) < 0 ||
                buf_write(add.bytes, CONF_ADD_SIZE, add_file) < 0)
                return -1;
        if (buf_flush(main_file) < 0 || buf_flush(add_file) < 0) return -1;
    }
    if (n >= conf_store.count) conf_store.count = static_cast<uint16_t>(n + 1);
    return 0;
}
