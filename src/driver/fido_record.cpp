// Reading the fields of a Fido record and its removal line.
#include "driver/fido_record.h"

#include <cstring>

#include "platform/runtime.h"

uint16_t fido_record_number(const FidoConfRecord *record) {
    return static_cast<uint16_t>(record->bytes[0] | (record->bytes[1] << 8));
}

void print_removal_line(const FidoConfRecord *record) {
    // A name without its zero byte ends at the record's end, never beyond.
    char name[FIDO_NAME_ROOM + 1];
    memcpy(name, record->bytes + FIDO_NAME_OFFSET, FIDO_NAME_ROOM);
    name[FIDO_NAME_ROOM] = '\0';
    rt_printf("\nremoved %5d %s...",
              static_cast<int>(static_cast<int16_t>(fido_record_number(record))), name);
}
