// SPDX-License-Identifier: MIT
// Taken from DOS's own error tables, which the interrupt references agree
// with; emulators are no reference here, several answer simplified triples.
#include "platform/dos_error_table.h"

#include <cstddef>

namespace {

struct ErrorTriple {
    uint16_t code;
    uint8_t error_class;
    uint8_t action;
    uint8_t locus;
};

constexpr ErrorTriple TRIPLES[] = {
    {1, 7, 4, 1},   // invalid function (a bad seek origin)
    {2, 8, 3, 2},   // file not found
    {3, 8, 3, 2},   // path not found
    {4, 1, 4, 1},   // too many open files
    {5, 3, 3, 2},   // access denied
    {6, 7, 4, 1},   // invalid handle
    {8, 1, 4, 5},   // insufficient memory
    {12, 7, 4, 1},  // invalid access code
    {15, 8, 3, 2},  // invalid drive
    {16, 3, 3, 2},  // attempt to remove the current directory
    {17, 13, 3, 2}, // not same device
    {18, 8, 3, 2},  // no more files
    {19, 11, 7, 2}, // write protected
    {21, 5, 7, 2},  // drive not ready
    {29, 5, 4, 2},  // write fault
    {30, 5, 4, 2},  // read fault
    {31, 13, 4, 2}, // general failure
    {32, 10, 2, 2}, // sharing violation
    {33, 10, 2, 2}, // lock violation
    {36, 1, 4, 5},  // sharing buffer overflow
    {39, 1, 4, 1},  // disk full
    {80, 12, 3, 2}, // file exists
    {82, 1, 4, 2},  // cannot make directory entry
    {83, 13, 4, 1}, // fail on INT 24h
};

constexpr ErrorTriple GENERAL_FAILURE = {31, 13, 4, 2};

} // namespace

DosExtendedError dos_error_answer(uint16_t code) {
    ErrorTriple triple = GENERAL_FAILURE;
    for (size_t i = 0; i < sizeof TRIPLES / sizeof TRIPLES[0]; ++i) {
        if (TRIPLES[i].code == code) {
            triple = TRIPLES[i];
            break;
        }
    }
    return DosExtendedError{code, triple.error_class, triple.action, triple.locus};
}

DosExtendedError dos_error_as_dos(DosExtendedError answer) {
    if (answer.error_class != 0 && answer.action != 0 && answer.locus != 0) return answer;
    return dos_error_answer(answer.code);
}
