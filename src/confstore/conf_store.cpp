// SPDX-License-Identifier: MIT
// Opening, checking, repairing and closing the conference store, and the
// choice and fill of its cache.
#include "confstore/conf_store.h"

#include <cstring>

#include "confstore/conf_access.h"
#include "confstore/conf_record.h"
#include "console/fatal.h"
#include "filelayer/file_ops.h"
#include "hostcfg/host_config.h"
#include "platform/dos_file.h"
#include "platform/runtime.h"
#include "stream_buffers.h" // per platform

ConfStore conf_store;

namespace {

constexpr uint16_t OPEN_READ_SHARED = BF_READ | BF_DENY_NONE;           // 0x40
constexpr uint16_t OPEN_READWRITE_SHARED = BF_READWRITE | BF_DENY_NONE; // 0x42
constexpr uint16_t BUFFER_STREAMING = STREAM_CONF_BUFFER;
constexpr uint16_t BUFFER_ON_DEMAND = 2048;
// After a scan: enough for a record's half in one or two reads, for the few
// records read by number while the pack takes the near heap.
constexpr uint16_t BUFFER_AFTER_SCAN = 512;
constexpr uint16_t RECENT_BLOCK_SIZE = CONF_RECENT_SLOTS * CONF_RECORD_SIZE; // 11,824
constexpr int PATH_ROOM = 66;
// A directory part needs room for its zero byte inside the directory field,
// or the host would read it on into the letters after it.
constexpr size_t DIRECTORY_CHARS = CONF_ADD_DIRECTORY_ROOM - 1;

constexpr const char *MSG_OPEN_MAIN = "Unable to open CNAMES.@@@ file";
constexpr const char *MSG_OPEN_ADD = "Unable to open CNAMES.ADD file";
constexpr const char *MSG_FORMAT = "CNAMES.@@@ file is formatted wrong - run KSTSETUP!";

static_assert(sizeof(host_config.conf_file_path) + 4 <= PATH_ROOM);

// Opens one file with its buffer; a file without a usable buffer is as
// unusable as one that would not open.
void open_or_die(BufFile *file, const char *path, uint16_t flags, uint16_t buffer_size,
                 const char *message, FatalReason reason) {
    if (buf_open(path, flags, file) != 0) fatal_exit(message, reason);
    if (buf_set_size(file, buffer_size) != 0) fatal_exit(message, reason);
}

uint16_t read_word(const uint8_t *bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void fill_whole_store(uint16_t records) {
    ConfRecord record;
    uint16_t loaded = records < conf_store.count ? records : conf_store.count;
    // In order, conf_load's seeks cost nothing and each file is read straight
    // through; after a failed read they put the files back in step.
    for (uint16_t i = 0; i < loaded; ++i) {
        conf_load(i, &record);
        far_copy(far_add(conf_store.cache, uint32_t(i) * CONF_RECORD_SIZE), far_from_near(&record),
                 CONF_RECORD_SIZE);
    }
    // Entries past count are never served; zero keeps the block defined.
    uint32_t used = uint32_t(loaded) * CONF_RECORD_SIZE;
    far_fill(far_add(conf_store.cache, used), 0,
             static_cast<uint16_t>(uint32_t(records) * CONF_RECORD_SIZE - used));
}

void set_up_cache(void) {
    if (conf_store.cache_mode == CONF_CACHE_ALL) {
        uint16_t records = host_config.num_conferences;
        uint32_t size = uint32_t(records) * CONF_RECORD_SIZE;
        if (size != 0) conf_store.cache = far_alloc(size);
        if (!far_is_null(conf_store.cache)) {
            conf_store.cache_records = records;
            fill_whole_store(records);
            buf_close(&conf_store.main_file);
            buf_close(&conf_store.add_file);
            return;
        }
        conf_store.cache_mode = CONF_CACHE_RECENT;
    }
    if (conf_store.cache_mode == CONF_CACHE_RECENT) {
        conf_store.cache = far_alloc(RECENT_BLOCK_SIZE);
        if (far_is_null(conf_store.cache)) {
            conf_store.cache_mode = CONF_CACHE_NONE;
            return;
        }
        far_fill(conf_store.cache, 0, RECENT_BLOCK_SIZE);
        memset(conf_store.slots, 0xFF, sizeof(conf_store.slots));
        conf_store.next_slot = 0;
    }
}

void count_main_records(int32_t end) {
    int32_t records = (end - CONF_MAIN_HEADER_SIZE) / int32_t(CONF_MAIN_SIZE);
    // A count too large for 16 bits is held at the largest one rather than
    // wrapped round to a small one.
    conf_store.count = records > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(records);
    // A file cut short, by a failed copy or a full disk: the conferences
    // from the cut record on read as empty.
    conf_store.main_cut =
        end > CONF_MAIN_HEADER_SIZE && (end - CONF_MAIN_HEADER_SIZE) % int32_t(CONF_MAIN_SIZE) != 0;
}

void note_failure(const char *path) {
    if (conf_store.read_error != 0) return;
    conf_store.read_error = FileError.code;
    conf_store.read_cause = file_cause();
    strncpy(conf_store.read_error_path, path, sizeof(conf_store.read_error_path) - 1);
    conf_store.read_error_path[sizeof(conf_store.read_error_path) - 1] = '\0';
}

// The path conf_unchanged names a changed file by.
char changed_path[PATH_ROOM];

// Both files as they stand now, for conf_unchanged; a file that cannot be
// told is a failure of the reads, so that no pack trusts them.
void mark_files(const char *main_path, const char *add_path) {
    if (file_mark(conf_store.main_file.handle, &conf_store.main_mark) < 0) note_failure(main_path);
    if (file_mark(conf_store.add_file.handle, &conf_store.add_mark) < 0) note_failure(add_path);
}

// The whole records of CNAMES.ADD: the conferences past them read as not
// Fido for want of their net type, whatever CNAMES.@@@ says of them. A file
// whose length cannot be had is a failure of the file, not an empty one.
// Back at the start, the file's position is checked: a rewind that failed
// unseen would leave the first reads at the end of the file.
void count_add_records(const char *add_path) {
    int32_t end = buf_seek(&conf_store.add_file, 0, 2);
    int32_t records = end / int32_t(CONF_ADD_SIZE);
    conf_store.add_count = records > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(records);
    if (end >= 0 && buf_seek(&conf_store.add_file, 0, 0) == 0) return;
    conf_store.add_count = 0;
    note_failure(add_path);
}

} // namespace

void conf_file_name(const char *extension, char *room) {
    // Never past the base path's field, even when line 31 filled all of it.
    const char *base = host_config.conf_file_path;
    const size_t field = sizeof(host_config.conf_file_path) - 1;
    const char *end = static_cast<const char *>(memchr(base, 0, field));
    size_t length = end ? size_t(end - base) : field;
    memcpy(room, base, length);
    strcpy(room + length, extension);
}

namespace {

// How the store is opened and cached, by the mode and the host's settings:
// the open flags and buffer size for both files; the cache mode goes to the
// store.
void choose_caching(uint8_t mode, uint16_t *flags, uint16_t *buffer_size) {
    *flags = OPEN_READWRITE_SHARED;
    *buffer_size = BUFFER_ON_DEMAND;
    conf_store.cache_mode = CONF_CACHE_NONE;
    if (mode != 0 || host_config.fido_enabled != 0) {
        // Writing, and the Fido scan, go through both files in order, where
        // only the number of reads depends on the buffer.
        *buffer_size = BUFFER_STREAMING;
    } else if (host_config.cache_conferences != 0 && host_config.fido_enabled == 0) {
        *flags = OPEN_READ_SHARED;
        if (uint32_t(host_config.num_conferences) * CONF_RECORD_SIZE < CONF_CACHE_ALL_LIMIT) {
            conf_store.cache_mode = CONF_CACHE_ALL;
            *buffer_size = BUFFER_STREAMING;
        } else {
            conf_store.cache_mode = CONF_CACHE_RECENT;
        }
    }
}

// A store opened for writing where CNAMES.@@@ is missing: both files made,
// the main one with its header and no records.
void create_files(const char *main_path, const char *add_path, uint16_t flags,
                  uint16_t buffer_size) {
    open_or_die(&conf_store.main_file, main_path, flags | BF_CREATE, buffer_size, MSG_OPEN_MAIN,
                FATAL_MAIN_OPEN);
    open_or_die(&conf_store.add_file, add_path, flags | BF_CREATE, buffer_size, MSG_OPEN_ADD,
                FATAL_ADD_OPEN);
    const uint8_t header[CONF_MAIN_HEADER_SIZE] = {CONF_MAIN_SIZE & 0xFF, CONF_MAIN_SIZE >> 8};
    buf_write(header, sizeof(header), &conf_store.main_file);
    conf_store.count = 0;
}

// Both files opened as they are, their records counted and the main file's
// header checked.
void open_files(const char *main_path, const char *add_path, uint8_t mode, uint16_t flags,
                uint16_t buffer_size) {
    // Reading opens only what is there, whatever the access: a conference
    // file made anew and empty would read every conference as deleted, and
    // the next pack would drop all their Fido records.
    uint16_t open_flags = mode == 0 ? static_cast<uint16_t>(flags | BF_EXISTING) : flags;
    open_or_die(&conf_store.main_file, main_path, open_flags, buffer_size, MSG_OPEN_MAIN,
                FATAL_MAIN_OPEN);
    open_or_die(&conf_store.add_file, add_path, open_flags, buffer_size, MSG_OPEN_ADD,
                FATAL_ADD_OPEN);

    // Without its length the file has no record count; counting a failed
    // seek as none would make every conference read as empty.
    int32_t end = buf_seek(&conf_store.main_file, 0, 2);
    if (end < 0) {
        buf_close(&conf_store.main_file);
        buf_close(&conf_store.add_file);
        fatal_exit(MSG_FORMAT, FATAL_MAIN_FORMAT);
    }
    count_main_records(end);
    buf_rewind(&conf_store.main_file);
    count_add_records(add_path);
    uint8_t header[CONF_MAIN_HEADER_SIZE];
    if (buf_read(header, sizeof(header), &conf_store.main_file) != CONF_MAIN_HEADER_SIZE ||
        read_word(header) != CONF_MAIN_SIZE) {
        buf_close(&conf_store.main_file);
        buf_close(&conf_store.add_file);
        fatal_exit(MSG_FORMAT, FATAL_MAIN_FORMAT);
    }
    mark_files(main_path, add_path);
}

} // namespace

void conf_open(uint8_t mode) {
    conf_close();

    char main_path[PATH_ROOM];
    char add_path[PATH_ROOM];
    conf_file_name(".@@@", main_path);
    conf_file_name(".ADD", add_path);
    conf_store.writable = mode;
    conf_store.extend = mode != 0 ? conf_write : nullptr;
    conf_store.main_cut = 0;
    conf_store.add_count = 0;
    conf_store.cache_records = 0;
    conf_store.read_error = 0;
    conf_store.read_error_path[0] = '\0';

    uint16_t flags, buffer_size;
    choose_caching(mode, &flags, &buffer_size);
    if (mode != 0 && file_exists(main_path) == 0xFF)
        create_files(main_path, add_path, flags, buffer_size);
    else
        open_files(main_path, add_path, mode, flags, buffer_size);

    if (mode != 0) {
        int32_t add_records = buf_seek(&conf_store.add_file, 0, 2) / int32_t(CONF_ADD_SIZE);
        if (add_records != int32_t(conf_store.count)) {
            conf_repair_add();
            buf_rewind(&conf_store.add_file);
        }
    }

    // A full handler table only costs the close at exit; the store works on.
    rt_atexit(conf_close);
    set_up_cache();
}

void conf_recount(void) {
    if (conf_store.cache_mode == CONF_CACHE_ALL || conf_store.writable != 0 ||
        !buf_is_open(&conf_store.main_file) || !buf_is_open(&conf_store.add_file))
        return;
    char path[PATH_ROOM];
    conf_file_name(".@@@", path);
    // Both files are left at their first record with nothing buffered, so
    // that every record is read anew.
    int32_t end = buf_seek(&conf_store.main_file, 0, 2);
    if (end < 0 ||
        buf_seek(&conf_store.main_file, CONF_MAIN_HEADER_SIZE, 0) != CONF_MAIN_HEADER_SIZE) {
        note_failure(path);
        return;
    }
    count_main_records(end);
    char add_path[PATH_ROOM];
    conf_file_name(".ADD", add_path);
    count_add_records(add_path);
    mark_files(path, add_path);
}

int16_t conf_unchanged(const char **path) {
    const BufFile *files[] = {&conf_store.main_file, &conf_store.add_file};
    const DosFileMark *marks[] = {&conf_store.main_mark, &conf_store.add_mark};
    const char *extensions[] = {".@@@", ".ADD"};
    for (int i = 0; i < 2; ++i) {
        if (!buf_is_open(files[i])) continue;
        conf_file_name(extensions[i], changed_path);
        int16_t answer = file_unchanged(files[i]->handle, changed_path, marks[i]);
        if (answer == DOS_FILE_SAME) continue;
        *path = changed_path;
        return answer;
    }
    return DOS_FILE_SAME;
}

FileCause conf_read_cause(void) {
    return conf_store.read_cause;
}

void conf_begin_scan(void) {
    if (conf_store.cache_mode != CONF_CACHE_NONE || conf_store.writable != 0) return;
    BufFile *main_file = &conf_store.main_file;
    BufFile *add_file = &conf_store.add_file;
    // Only buffers that hold nothing ahead are replaced (see buf_grow).
    if (main_file->pos != main_file->fill || add_file->pos != add_file->fill) return;
    // Both given back first, so that their room joins what is free; the
    // main file, whose records are twice as long, takes the larger block.
    buf_set_size(main_file, BUFFER_AFTER_SCAN);
    buf_set_size(add_file, BUFFER_AFTER_SCAN);
    buf_grow(main_file, STREAM_CONF_SCAN_LIMIT);
    buf_grow(add_file, STREAM_CONF_SCAN_LIMIT);
}

void conf_end_scan(void) {
    if (conf_store.cache_mode != CONF_CACHE_NONE || conf_store.writable != 0) return;
    // Each buffer is released before the smaller one is asked for, which the
    // space just freed can always give.
    if (conf_store.main_file.size > BUFFER_AFTER_SCAN)
        buf_set_size(&conf_store.main_file, BUFFER_AFTER_SCAN);
    if (conf_store.add_file.size > BUFFER_AFTER_SCAN)
        buf_set_size(&conf_store.add_file, BUFFER_AFTER_SCAN);
}

uint16_t conf_read_error(const char **path) {
    if (path && conf_store.read_error != 0) *path = conf_store.read_error_path;
    return conf_store.read_error;
}

void conf_close(void) {
    buf_close(&conf_store.main_file);
    buf_close(&conf_store.add_file);
    if (!far_is_null(conf_store.cache)) {
        far_release(conf_store.cache);
        conf_store.cache = far_null();
    }
}

void conf_repair_add(void) {
    if (conf_store.writable == 0 || !buf_is_open(&conf_store.main_file) ||
        !buf_is_open(&conf_store.add_file))
        return;
    int32_t add_records = buf_seek(&conf_store.add_file, 0, 2) / int32_t(CONF_ADD_SIZE);
    // Compared in full, so that a huge CNAMES.ADD is never rebuilt from record 0.
    if (add_records < 0) add_records = 0;
    if (add_records >= int32_t(conf_store.count)) {
        buf_flush(&conf_store.add_file);
        return;
    }
    uint16_t i = static_cast<uint16_t>(add_records);
    buf_seek(&conf_store.main_file, CONF_MAIN_HEADER_SIZE + int32_t(uint32_t(i) * CONF_MAIN_SIZE),
             0);
    buf_seek(&conf_store.add_file, int32_t(uint32_t(i) * CONF_ADD_SIZE), 0);

    ConfMainRecord main;
    ConfAddRecord add;
    for (; i < conf_store.count; ++i) {
        // A main record that cannot be read whole gives nothing to rebuild from.
        if (buf_read(main.bytes, CONF_MAIN_SIZE, &conf_store.main_file) != CONF_MAIN_SIZE)
            memset(main.bytes, 0, sizeof(main.bytes));
        memset(add.bytes, 0, sizeof(add.bytes));

        const uint8_t *path = main.bytes + CONF_MAIN_PATH;
        size_t directory = 0; // characters up to and including the last '\'
        for (size_t k = 0; k < CONF_MAIN_PATH_ROOM && path[k] != 0; ++k)
            if (path[k] == '\\') directory = k + 1;
        // A directory that does not fit is left out whole: a cut one would
        // name some other directory.
        if (directory <= DIRECTORY_CHARS) memcpy(add.bytes + CONF_ADD_DIRECTORY, path, directory);

        int16_t word = static_cast<int16_t>(read_word(main.bytes + CONF_MAIN_REPAIR_WORD));
        if (i == 0 || (main.bytes[CONF_MAIN_REPAIR_FLAG] != 0 && word <= 0))
            memcpy(add.bytes + CONF_ADD_LETTERS, "RXS", 3);

        buf_write(add.bytes, CONF_ADD_SIZE, &conf_store.add_file);
    }
    buf_flush(&conf_store.add_file);
}
