// SPDX-License-Identifier: MIT
// The disk transfer area of the hosted builds, and the record find first
// leaves in it, byte by byte at DOS's offsets: attribute at 21, packed time
// at 22, date at 24, size at 26, the name with its dot at 30.
#include <cstring>

#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/hosted/hosted.h"

namespace {

uint8_t default_dta[128]; // DOS starts a program with its DTA in the PSP
uint8_t *dta = default_dta;

void put16(uint8_t *at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

void disk_set_dta(uint8_t *area) {
    dta = area ? area : default_dta;
}

uint8_t *disk_dta(void) {
    return dta;
}

void dos_dta_reset(void) {
    dta = default_dta;
}

void hosted_fill_find_record(const char *name, uint8_t attributes, uint16_t time, uint16_t date,
                             uint32_t size) {
    char fields[11];
    dos_name_fields(name, false, fields);
    memset(dta, 0, DOS_FIND_RECORD_SIZE);
    dta[21] = attributes;
    put16(dta + 22, time);
    put16(dta + 24, date);
    put16(dta + 26, static_cast<uint16_t>(size));
    put16(dta + 28, static_cast<uint16_t>(size >> 16));
    dos_fields_name(fields, reinterpret_cast<char *>(dta + 30));
}
