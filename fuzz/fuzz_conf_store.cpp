// SPDX-License-Identifier: MIT
// CNAMES.@@@ and CNAMES.ADD as any bytes, read through the store: the
// whole-store cache and the reads straight from the files must give the same
// records, a number past the stored records gives zeros, and the files are
// never changed by a store opened for reading.
//
// Input: num_conferences (2 bytes), the length of CNAMES.@@@ (2 bytes), then
// CNAMES.@@@ and CNAMES.ADD.
#include <cstring>
#include <string>

#include "confstore/conf_access.h"
#include "confstore/conf_record.h"
#include "confstore/conf_store.h"
#include "fuzz_support.h"
#include "hostcfg/host_config.h"

namespace {

constexpr uint16_t MOST_READ = 600; // enough to pass every cache's size
uint16_t conferences_to_read = 0;
std::string records; // the records read, one after another

void read_all(void) {
    records.clear();
    conf_open(0);
    ConfRecord record;
    for (uint16_t n = 0; n < conferences_to_read; ++n) {
        memset(record.bytes, 0xCC, sizeof record.bytes);
        conf_read(n, &record);
        if (n >= conf_store.count) {
            bool zero = true;
            for (uint8_t b : record.bytes)
                zero = zero && b == 0;
            fuzz_check(zero, "a number past the stored records reads as zeros");
        }
        records.append(reinterpret_cast<const char *>(record.bytes), sizeof record.bytes);
    }
    conf_close();
}

// The records in one caching mode, or empty after a fatal exit.
std::string read_with(uint8_t cache, uint8_t fido, uint16_t num_conferences) {
    memset(&host_config, 0, sizeof host_config);
    strcpy(host_config.conf_file_path, "CNAMES");
    host_config.num_conferences = num_conferences;
    host_config.cache_conferences = cache;
    host_config.fido_enabled = fido;
    memset(&conf_store, 0, sizeof conf_store);
    int status = fuzz_run(read_all);
    if (status != -1) {
        fuzz_check(status == 99, "a store that cannot be opened ends with status 99");
        return "";
    }
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup();
    if (size < 4) return 0;
    uint16_t num_conferences = static_cast<uint16_t>(data[0] | data[1] << 8);
    size_t main_size = static_cast<size_t>(data[2] | data[3] << 8);
    data += 4;
    size -= 4;
    if (main_size > size) main_size = size;
    fuzz_write_file("CNAMES.@@@", data, main_size);
    fuzz_write_file("CNAMES.ADD", data + main_size, size - main_size);
    conferences_to_read = num_conferences < MOST_READ ? num_conferences : MOST_READ;

    std::string cached = read_with(1, 0, num_conferences); // whole-store or recent cache
    std::string direct = read_with(0, 1, num_conferences); // straight from the files
    fuzz_check(cached == direct, "every caching mode gives the same records");

    std::string main_after = fuzz_read_file("CNAMES.@@@");
    std::string add_after = fuzz_read_file("CNAMES.ADD");
    fuzz_check(main_after == std::string(reinterpret_cast<const char *>(data), main_size),
               "CNAMES.@@@ is left as it was");
    fuzz_check(add_after ==
                   std::string(reinterpret_cast<const char *>(data + main_size), size - main_size),
               "CNAMES.ADD is left as it was");
    fuzz_remove_file("ENDKST");
    return 0;
}
