// The Fido test on the byte image of a ConfRecord, and the scan of the store.
#include "driver/fido_scan.h"

#include <cstring>

#include "confstore/conf_access.h"
#include "filelayer/file_ops.h"
#include "platform/runtime.h"

namespace {

constexpr int FIND_SIZE_OFFSET = 26; // the file size in DOS's find-first record

} // namespace

bool is_fido_conference(const ConfRecord *record) {
    return record->bytes[CONF_REC_NAME] != 0 && record->bytes[CONF_REC_NET_FLAG] != 0 &&
           record->bytes[CONF_REC_NET_TYPE] == CONF_NET_TYPE_FIDO;
}

void mark_fido_conferences(ConfBitmap *bitmap, uint16_t conferences) {
    ConfRecord record;
    for (uint32_t n = 0; n < conferences; ++n) {
        conf_read(static_cast<uint16_t>(n), &record);
        if (is_fido_conference(&record)) bitmap_set(bitmap, static_cast<uint16_t>(n));
    }
}

void warn_short_add_file(const char *conf_file_path, uint16_t conferences, uint16_t stored) {
    constexpr const char *ADD_EXTENSION = ".ADD";
    char path[FILE_PATH_ROOM];
    size_t base = strlen(conf_file_path);
    if (base + strlen(ADD_EXTENSION) >= sizeof path) return;
    memcpy(path, conf_file_path, base);
    strcpy(path + base, ADD_EXTENSION);
    if (file_exists(path) == 0xFF) return;
    uint32_t size = static_cast<uint32_t>(FindBuffer[FIND_SIZE_OFFSET]) |
                    static_cast<uint32_t>(FindBuffer[FIND_SIZE_OFFSET + 1]) << 8 |
                    static_cast<uint32_t>(FindBuffer[FIND_SIZE_OFFSET + 2]) << 16 |
                    static_cast<uint32_t>(FindBuffer[FIND_SIZE_OFFSET + 3]) << 24;
    uint32_t records = size / CONF_ADD_SIZE;
    uint16_t expected = conferences < stored ? conferences : stored;
    if (records >= expected) return;
    rt_eprintf("kstpack: warning: %s holds %u whole records for %u conferences; conferences %u "
               "to %u read as not Fido and their records will be dropped\n",
               path, static_cast<unsigned>(records), static_cast<unsigned>(expected),
               static_cast<unsigned>(records), static_cast<unsigned>(expected - 1));
}
