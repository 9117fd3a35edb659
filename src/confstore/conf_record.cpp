// SPDX-License-Identifier: MIT
// Composing a ConfRecord from its two stored halves and splitting it again.
#include "confstore/conf_record.h"

#include <cstring>

namespace {

constexpr size_t MAIN_NAME_CHARS = CONF_MAIN_NAME_ROOM - 1;     // 13
constexpr size_t TAIL_NAME_CHARS = CONF_ADD_NAME_TAIL_ROOM - 1; // 47
constexpr size_t RECORD_NAME_CHARS = CONF_REC_NAME_ROOM - 1;    // 60
static_assert(MAIN_NAME_CHARS + TAIL_NAME_CHARS == RECORD_NAME_CHARS);

// Characters before the zero byte, but never more than limit: stored names
// without their zero byte are cut rather than read past their field.
size_t bounded_length(const uint8_t *text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != 0)
        ++n;
    return n;
}

} // namespace

void conf_compose(const ConfMainRecord *main, const ConfAddRecord *add, ConfRecord *record) {
    uint8_t *name = record->bytes + CONF_REC_NAME;
    size_t head = bounded_length(main->bytes + CONF_MAIN_NAME, MAIN_NAME_CHARS);
    size_t tail = bounded_length(add->bytes + CONF_ADD_NAME_TAIL, TAIL_NAME_CHARS);
    memset(name, 0, CONF_REC_NAME_ROOM);
    memcpy(name, main->bytes + CONF_MAIN_NAME, head);
    memcpy(name + head, add->bytes + CONF_ADD_NAME_TAIL, tail);

    memcpy(record->bytes + CONF_REC_MAIN_BODY, main->bytes + CONF_MAIN_BODY,
           CONF_REC_MAIN_BODY_SIZE);
    memcpy(record->bytes + CONF_REC_ADD_HEAD, add->bytes, CONF_ADD_HEAD_SIZE);
}

void conf_split(ConfMainRecord *main, ConfAddRecord *add, const ConfRecord *record) {
    const uint8_t *name = record->bytes + CONF_REC_NAME;
    size_t length = bounded_length(name, RECORD_NAME_CHARS);
    size_t head = length > MAIN_NAME_CHARS ? MAIN_NAME_CHARS : length;

    memset(main->bytes + CONF_MAIN_NAME, 0, CONF_MAIN_NAME_ROOM);
    memset(add->bytes + CONF_ADD_UNUSED, 0, CONF_ADD_SIZE - CONF_ADD_UNUSED);
    memcpy(main->bytes + CONF_MAIN_NAME, name, head);
    memcpy(add->bytes + CONF_ADD_NAME_TAIL, name + head, length - head);

    memcpy(main->bytes + CONF_MAIN_BODY, record->bytes + CONF_REC_MAIN_BODY,
           CONF_REC_MAIN_BODY_SIZE);
    memcpy(add->bytes, record->bytes + CONF_REC_ADD_HEAD, CONF_ADD_HEAD_SIZE);
}
