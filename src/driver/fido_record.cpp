// Reading the fields of a Fido record and its removal line.
#include "driver/fido_record.h"

#include <cstring>

#include "platform/runtime.h"

uint16_t fido_record_number(const FidoConfRecord *record) {
    return static_cast<uint16_t>(record->bytes[0] | (record->bytes[1] << 8));
}

void visible_name(const char *name, char *room) {
    for (; *name; ++name) {
        uint8_t c = static_cast<uint8_t>(*name);
        if (c < 0x20 || c == 0x7F) {
            *room++ = '^';
            *room++ = static_cast<char>(c ^ 0x40); // ^[ for ESC, ^? for DEL
        } else {
            *room++ = *name;
        }
    }
    *room = '\0';
}

void print_removal_line(const FidoConfRecord *record) {
    // A name without its zero byte ends at the record's end, never beyond.
    char name[FIDO_NAME_ROOM + 1];
    memcpy(name, record->bytes + FIDO_NAME_OFFSET, FIDO_NAME_ROOM);
    name[FIDO_NAME_ROOM] = '\0';
    // On a terminal an escape sequence in a name would act rather than show;
    // a file or a pipe gets the bytes as they are.
    char shown[FIDO_VISIBLE_NAME_ROOM];
    const char *text = name;
    if (rt_isatty(1)) {
        visible_name(name, shown);
        text = shown;
    }
    rt_printf("\nremoved %5d %s...",
              static_cast<int>(static_cast<int16_t>(fido_record_number(record))), text);
}
