// SPDX-License-Identifier: MIT
// Reading the fields of a Fido record and its removal line.
#include "driver/fido_record.h"

#include <cstring>

#include "platform/runtime.h"

uint16_t compose_removal_line(const FidoConfRecord *record, bool on_terminal, char *line) {
    // "\nremoved %5d %s...", composed here rather than by rt_printf: a pack
    // prints one for each record it drops, tens of thousands in a run, and
    // the formatter's work per line was a large part of the pack's time.
    constexpr char PREFIX[] = "\nremoved ";
    constexpr char SUFFIX[] = "...";
    constexpr int NUMBER_COLUMNS = 5;
    constexpr int NUMBER_ROOM = 6; // "-32768"
    static_assert(FIDO_REMOVAL_LINE_ROOM == sizeof PREFIX - 1 + NUMBER_ROOM + 1 +
                                                FIDO_VISIBLE_NAME_ROOM - 1 + sizeof SUFFIX - 1);
    uint16_t length = sizeof PREFIX - 1;
    memcpy(line, PREFIX, length);

    // The number right-aligned in at least NUMBER_COLUMNS, written from its
    // last digit back.
    int16_t number = static_cast<int16_t>(fido_record_number(record));
    uint16_t magnitude = static_cast<uint16_t>(number < 0 ? -int32_t{number} : number);
    int width = magnitude >= 10000  ? 5
                : magnitude >= 1000 ? 4
                : magnitude >= 100  ? 3
                : magnitude >= 10   ? 2
                                    : 1;
    if (number < 0) ++width;
    for (int pad = width; pad < NUMBER_COLUMNS; ++pad)
        line[length++] = ' ';
    length = static_cast<uint16_t>(length + width);
    char *digit = line + length;
    do {
        *--digit = static_cast<char>('0' + magnitude % 10);
        magnitude = static_cast<uint16_t>(magnitude / 10);
    } while (magnitude != 0);
    if (number < 0) *--digit = '-';
    line[length++] = ' ';

    // A name without its zero byte ends at the record's end, never beyond.
    const uint8_t *name = record->bytes + FIDO_NAME_OFFSET;
    const void *end = memchr(name, 0, FIDO_NAME_ROOM);
    uint16_t name_length =
        static_cast<uint16_t>(end ? static_cast<const uint8_t *>(end) - name : FIDO_NAME_ROOM);
    if (on_terminal) {
        // On a terminal an escape sequence in a name would act rather than
        // show; a file or a pipe gets the bytes as they are.
        length = static_cast<uint16_t>(length + visible_name(reinterpret_cast<const char *>(name),
                                                             name_length, line + length));
    } else {
        memcpy(line + length, name, name_length);
        length = static_cast<uint16_t>(length + name_length);
    }
    memcpy(line + length, SUFFIX, sizeof SUFFIX - 1);
    return static_cast<uint16_t>(length + sizeof SUFFIX - 1);
}

void print_removal_line(const FidoConfRecord *record, bool on_terminal) {
    char line[FIDO_REMOVAL_LINE_ROOM];
    rt_print_text(line, compose_removal_line(record, on_terminal, line));
}
