// SPDX-License-Identifier: MIT
// The host configuration's entry point: find KESTRAN.DAT, open it, check the
// version mark of its first line and read the rest into host_config.
#include "hostcfg/host_config.h"

#include <cstring>

#include "console/fatal.h"
#include "filelayer/buf_file.h"
#include "hostcfg/cfg_read.h"
#include "hostcfg/cfg_record.h"
#include "hostcfg/host_config_locate.h"

HostConfig host_config;
const char *host_config_path = "KESTRAN.DAT";
char host_config_found_path[HOST_CONFIG_PATH_ROOM];
uint16_t host_config_fido_line_length = 0;

void host_config_load(const char *program_path) {
    host_config_locate(program_path);
    if (buf_open(host_config_path, BF_DENY_NONE | BF_READ, &host_config_file) == -1)
        fatal_exit("Unable to open KESTRAN.DAT", FATAL_CONFIG_OPEN);
    memset(&host_config, 0, sizeof host_config);
    cfg_read_line(host_config.version, sizeof host_config.version);
    if (strstr(host_config.version, "15.0") == nullptr)
        fatal_exit("Wrong version of KESTRAN.DAT file", FATAL_CONFIG_VERSION);
    cfg_read_record();
}
