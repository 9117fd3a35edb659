// SPDX-License-Identifier: MIT
// Lines 2 to 323 of KESTRAN.DAT into host_config, walked by the line table,
// with the host's fix-ups applied where the host applies them, so that the
// lines after a fix-up are read after it.
#include "hostcfg/cfg_record.h"

#include <cstddef>
#include <cstring>

#include "filelayer/file_ops.h"
#include "hostcfg/cfg_convert.h"
#include "hostcfg/cfg_read.h"
#include "hostcfg/host_config.h"
#include "hostcfg/host_config_table.h"

constexpr uint16_t SCRATCH_ROOM = 100;
static_assert(SCRATCH_ROOM <= CFG_LINE_ROOM);

// The room of the lines 107, 296 and 310, whose texts are not kept as read.
static char scratch[SCRATCH_ROOM];

static void store(uint16_t offset, const void *value, size_t size) {
    memcpy(reinterpret_cast<uint8_t *>(&host_config) + offset, value, size);
}

static void read_line_into_record(const CfgLine &row) {
    uint8_t *field = reinterpret_cast<uint8_t *>(&host_config) + row.offset;
    switch (row.kind) {
    case CFG_TEXT:
        cfg_read_line(reinterpret_cast<char *>(field), row.room);
        // The Fido path's cut is told of when it names no file.
        if (row.offset == offsetof(HostConfig, fido_config_path))
            host_config_fido_line_length = cfg_line_length();
        break;
    case CFG_FLAG:
        *field = cfg_read_flag();
        break;
    case CFG_INT8:
        *field = static_cast<uint8_t>(cfg_read_int());
        break;
    case CFG_INT16: {
        uint16_t value = static_cast<uint16_t>(cfg_read_int());
        store(row.offset, &value, sizeof value);
        break;
    }
    case CFG_INT32: {
        int32_t value = cfg_read_long();
        store(row.offset, &value, sizeof value);
        break;
    }
    case CFG_HEX16: {
        uint16_t value = cfg_read_hex();
        store(row.offset, &value, sizeof value);
        break;
    }
    case CFG_CHOICE: {
        uint16_t value = static_cast<uint16_t>(cfg_read_int());
        *field = value == 0xFFFF ? 'Y' : value == 1 ? 'A' : 'N';
        break;
    }
    case CFG_SCRATCH:
        cfg_read_line(scratch, row.room);
        break;
    case CFG_FIRST_CHAR:
        cfg_read_line(scratch, row.room);
        *field = static_cast<uint8_t>(scratch[0]);
        break;
    case CFG_YES_MASK:
        cfg_read_line(scratch, row.room);
        cfg_parse_yes_mask(field, scratch);
        break;
    }
}

// COM1 and COM2 get the interrupt and I/O base the PC gives its first and
// second serial port; PORT has neither; other ports keep lines 158 and 159.
static void fix_comm_port(void) {
    HostConfig &c = host_config;
    if (strncmp(c.comm_port, "COM1", 4) == 0) {
        c.comm_irq = 4;
        c.comm_base_address = 0x3F8;
    } else if (strncmp(c.comm_port, "COM2", 4) == 0) {
        c.comm_irq = 3;
        c.comm_base_address = 0x2F8;
    } else if (strncmp(c.comm_port, "PORT", 4) == 0) {
        c.comm_irq = 0;
        c.comm_base_address = 0;
    }
}

// An old index-file queue path names the queue file in dir_231 instead. When
// that path would not fit the field the line is kept as read: a cut path
// would name some other file.
static void fix_fido_queue_path(void) {
    HostConfig &c = host_config;
    static const char QUEUE_NAME[] = "FIDOQUE.DAT";
    if (strstr(c.fido_queue_path, ".NDX") == nullptr) return;
    size_t dir_length = strlen(c.dir_231);
    if (dir_length + sizeof QUEUE_NAME > sizeof c.fido_queue_path) return;
    memcpy(c.fido_queue_path, c.dir_231, dir_length);
    memcpy(c.fido_queue_path + dir_length, QUEUE_NAME, sizeof QUEUE_NAME);
}

// The fix-ups that follow the reading of a line.
static void after_line(uint16_t line) {
    HostConfig &c = host_config;
    switch (line) {
    case 96:
        cfg_strip_leading(c.text_96, '.');
        break;
    case 108:
        c.num_conferences = static_cast<uint16_t>(c.highest_conference + 1u);
        break;
    case 160:
        fix_comm_port();
        break;
    case 198:
        if (c.byte_198 == 0) c.byte_198 = 1;
        break;
    case 247:
        fix_fido_queue_path();
        break;
    case 314:
        if (c.modem_answer[0] == 0) strcpy(c.modem_answer, "ATA");
        break;
    case 316:
        if (c.modem_dial[0] == 0) strcpy(c.modem_dial, "ATDT");
        break;
    case 318:
        if (c.int_317 == 0) c.int_317 = 1;
        if (c.int_318 == 0) c.int_318 = 100;
        break;
    default:
        break;
    }
}

// Files last written on or before this day keep flag 205 set, whatever
// line 205 holds.
static void apply_file_date_rule(void) {
    // A file that vanished since it was read gives no date; line 205 stands.
    FileEntry found;
    if (file_find(host_config_path, &found) < 0) return;
    if (found.date <= cfg_parse_date("11-10-94")) host_config.flag_205 = 1;
}

void cfg_read_record(void) {
    CfgWalk walk;
    cfg_walk_next(&walk); // line 1, the version, was read and checked before
    for (int i = 1; i < CFG_LINE_COUNT; ++i) {
        read_line_into_record(cfg_walk_next(&walk));
        after_line(static_cast<uint16_t>(i + 1));
    }
    buf_close(&host_config_file);
    apply_file_date_rule();
}
