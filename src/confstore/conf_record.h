// SPDX-License-Identifier: MIT
// The conference record formats: the main record of CNAMES.@@@, the
// additional record of CNAMES.ADD, and the combined ConfRecord the program
// works with. All three are plain byte images; fields are reached through the
// offsets below, never through a C++ layout.
#pragma once

#include <cstddef>
#include <cstdint>

// CNAMES.@@@: a header word (the main record size), then the records.
constexpr uint16_t CONF_MAIN_HEADER_SIZE = 2;
constexpr uint16_t CONF_MAIN_SIZE = 548;

constexpr size_t CONF_MAIN_NAME = 0; // first 13 characters of the name and a zero
constexpr size_t CONF_MAIN_NAME_ROOM = 14;
constexpr size_t CONF_MAIN_NET_FLAG = 27;
constexpr size_t CONF_MAIN_REPAIR_FLAG = 61; // flag byte read by the CNAMES.ADD repair
constexpr size_t CONF_MAIN_REPAIR_WORD = 67; // signed word read by the CNAMES.ADD repair
constexpr size_t CONF_MAIN_PATH = 74;        // a DOS path string, then carried bytes
constexpr size_t CONF_MAIN_PATH_ROOM = 474;
constexpr size_t CONF_MAIN_BODY = 14; // bytes 14 to 547 go whole into a ConfRecord

// CNAMES.ADD: no header, 256-byte records.
constexpr uint16_t CONF_ADD_SIZE = 256;

constexpr size_t CONF_ADD_DIRECTORY = 54; // zero-padded directory path
constexpr size_t CONF_ADD_DIRECTORY_ROOM = 32;
constexpr size_t CONF_ADD_LETTERS = 86;
constexpr size_t CONF_ADD_NET_TYPE = 127;
constexpr size_t CONF_ADD_HEAD_SIZE = 144; // bytes 0 to 143 go whole into a ConfRecord
constexpr size_t CONF_ADD_UNUSED = 144;    // 64 bytes outside ConfRecord, stored as zero
constexpr size_t CONF_ADD_NAME_TAIL = 208; // characters after the 13th and a zero
constexpr size_t CONF_ADD_NAME_TAIL_ROOM = 48;

// ConfRecord: the full name, main bytes 14-547, additional bytes 0-143.
constexpr uint16_t CONF_RECORD_SIZE = 739;

constexpr size_t CONF_REC_NAME = 0; // at most 60 characters and a zero
constexpr size_t CONF_REC_NAME_ROOM = 61;
constexpr size_t CONF_REC_MAIN_BODY = 61;
constexpr size_t CONF_REC_MAIN_BODY_SIZE = CONF_MAIN_SIZE - CONF_MAIN_BODY;        // 534
constexpr size_t CONF_REC_ADD_HEAD = CONF_REC_MAIN_BODY + CONF_REC_MAIN_BODY_SIZE; // 595

// Where the stored fields land inside a ConfRecord.
constexpr size_t CONF_REC_FROM_MAIN = CONF_REC_MAIN_BODY - CONF_MAIN_BODY;          // + main offset
constexpr size_t CONF_REC_NET_FLAG = CONF_MAIN_NET_FLAG + CONF_REC_FROM_MAIN;       // 74
constexpr size_t CONF_REC_REPAIR_FLAG = CONF_MAIN_REPAIR_FLAG + CONF_REC_FROM_MAIN; // 108
constexpr size_t CONF_REC_REPAIR_WORD = CONF_MAIN_REPAIR_WORD + CONF_REC_FROM_MAIN; // 114
constexpr size_t CONF_REC_PATH = CONF_MAIN_PATH + CONF_REC_FROM_MAIN;               // 121
constexpr size_t CONF_REC_DIRECTORY = CONF_ADD_DIRECTORY + CONF_REC_ADD_HEAD;       // 649
constexpr size_t CONF_REC_LETTERS = CONF_ADD_LETTERS + CONF_REC_ADD_HEAD;           // 681
constexpr size_t CONF_REC_NET_TYPE = CONF_ADD_NET_TYPE + CONF_REC_ADD_HEAD;         // 722

// The net_type value of a Fido conference.
constexpr uint8_t CONF_NET_TYPE_FIDO = 5;

struct ConfMainRecord {
    uint8_t bytes[CONF_MAIN_SIZE];
};
struct ConfAddRecord {
    uint8_t bytes[CONF_ADD_SIZE];
};
struct ConfRecord {
    uint8_t bytes[CONF_RECORD_SIZE];
};
static_assert(sizeof(ConfMainRecord) == 548);
static_assert(sizeof(ConfAddRecord) == 256);
static_assert(sizeof(ConfRecord) == 739);
static_assert(CONF_REC_ADD_HEAD + CONF_ADD_HEAD_SIZE == CONF_RECORD_SIZE);
static_assert(CONF_REC_NET_FLAG == 74 && CONF_REC_NET_TYPE == 722);
static_assert(CONF_ADD_NAME_TAIL + CONF_ADD_NAME_TAIL_ROOM == CONF_ADD_SIZE);

// Builds the combined record from the two stored halves. The name parts are
// taken up to their zero byte, at most 13 and 47 characters; the rest of the
// name field is zero.
void conf_compose(const ConfMainRecord *main, const ConfAddRecord *add, ConfRecord *record);
// Fills every byte of both halves from the combined record. A name is taken up
// to its zero byte, at most 60 characters; additional bytes 144-207 are zero.
void conf_split(ConfMainRecord *main, ConfAddRecord *add, const ConfRecord *record);
