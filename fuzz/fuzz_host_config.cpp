// SPDX-License-Identifier: MIT
// KESTRAN.DAT as any bytes: the load either fills the host configuration
// with every text field ended inside its room, or ends fatally with status
// 99; it never reads or writes past a line or a field, and never changes the
// file.
#include <cstring>

#include "fuzz_support.h"
#include "hostcfg/host_config.h"
#include "hostcfg/host_config_table.h"

namespace {

void load(void) {
    memset(&host_config, 0, sizeof host_config);
    host_config_path = "KESTRAN.DAT";
    host_config_load(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup();
    fuzz_write_file("KESTRAN.DAT", data, size);
    int status = fuzz_run(load);
    if (status == -1) {
        const char *record = reinterpret_cast<const char *>(&host_config);
        for (int i = 0; i < CFG_LINE_COUNT; ++i)
            if (CfgLine line = cfg_line(i); line.kind == CFG_TEXT)
                fuzz_check(memchr(record + line.offset, 0, line.room) != nullptr,
                           "a text field ends inside its room");
    } else {
        fuzz_check(status == 99, "a failed load ends with status 99");
    }
    std::string after = fuzz_read_file("KESTRAN.DAT");
    fuzz_check(after.size() == size && (size == 0 || memcmp(after.data(), data, size) == 0),
               "KESTRAN.DAT is left as it was");
    fuzz_remove_file("ENDKST");
    return 0;
}
