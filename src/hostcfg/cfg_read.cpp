// SPDX-License-Identifier: MIT
// The line reader of KESTRAN.DAT over the file layer's line reading.
#include "hostcfg/cfg_read.h"

#include <cstring>

#include "filelayer/line_read.h"
#include "hostcfg/cfg_convert.h"

BufFile host_config_file;

// One line at a time; kept static so that the reader does not need 2 KiB of
// stack.
static char line_room[CFG_LINE_ROOM];

int16_t cfg_read_line(char *out, uint16_t width) {
    // A line cut by the room (result 1) still counts as a line: its rest
    // comes back as the next line, exactly as the host reads the file.
    if (buf_read_line(line_room, CFG_LINE_ROOM, &host_config_file) == -1) {
        if (width > 0) out[0] = 0;
        return -1;
    }
    cfg_strip_trailing(line_room, ' ');
    cfg_copy_bounded(out, line_room, width);
    return 0;
}

uint16_t cfg_line_length(void) {
    return static_cast<uint16_t>(strlen(line_room));
}

int32_t cfg_read_int(void) {
    char value[CFG_VALUE_ROOM];
    cfg_read_line(value, CFG_VALUE_ROOM);
    return cfg_parse_long(value);
}

int32_t cfg_read_long(void) {
    return cfg_read_int();
}

uint8_t cfg_read_flag(void) {
    return (static_cast<uint32_t>(cfg_read_int()) & 0xFFFFu) == 0xFFFFu ? 1 : 0;
}

uint16_t cfg_read_hex(void) {
    char value[CFG_VALUE_ROOM];
    cfg_read_line(value, CFG_VALUE_ROOM);
    return cfg_parse_hex(value);
}
