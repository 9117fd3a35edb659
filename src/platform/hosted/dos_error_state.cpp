// SPDX-License-Identifier: MIT
// The state of get extended error on the hosted builds: DOS's answer for
// the last failure, from DOS's table (dos_error_table.h), and why an access
// denied was a refusal of what DOS cannot have. Each host maps its own
// system's errors to DOS codes and records them here.
#include "platform/disk.h"
#include "platform/dos_error_table.h"
#include "platform/dos_file.h"
#include "platform/hosted/hosted.h"

namespace {

DosExtendedError last_error = {0, 0, 0, 0};
uint8_t pending_refusal = DOS_REFUSAL_NONE; // for the next hosted_fail
uint8_t last_refusal = DOS_REFUSAL_NONE;    // of the last failure
int16_t critical_seen = -1;                 // dos_take_critical_error's record

} // namespace

int hosted_fail(uint16_t code, uint8_t locus) {
    last_error = dos_error_answer(code);
    if (locus) last_error.locus = locus;
    last_refusal = pending_refusal;
    pending_refusal = DOS_REFUSAL_NONE;
    return -1;
}

uint16_t hosted_fault_of(DosOp op) {
    switch (op) {
    case DOP_CREATE:
    case DOP_CLOSE:
    case DOP_WRITE:
    case DOP_COMMIT:
    case DOP_DELETE:
    case DOP_RENAME:
    case DOP_SET_ATTR:
        return DOSERR_WRITE_FAULT;
    default:
        return DOSERR_READ_FAULT;
    }
}

void hosted_note_refusal(uint8_t reason) {
    pending_refusal = reason;
}

void disk_note_refusal(uint8_t reason) {
    pending_refusal = reason;
}

uint8_t hosted_take_refusal(void) {
    uint8_t reason = pending_refusal;
    pending_refusal = DOS_REFUSAL_NONE;
    return reason;
}

uint8_t dos_get_refusal(void) {
    return last_refusal;
}

void dos_get_extended_error(DosExtendedError *out) {
    *out = last_error;
}

void disk_set_error(const DosExtendedError *answer) {
    last_error = *answer;
    last_refusal = pending_refusal; // a name the path resolution refused
    pending_refusal = DOS_REFUSAL_NONE;
}

void hosted_note_critical_error(uint8_t code) {
    critical_seen = code;
}

int16_t dos_take_critical_error(void) {
    int16_t code = critical_seen;
    critical_seen = -1;
    return code;
}

void hosted_error_reset(void) {
    critical_seen = -1;
    last_error = DosExtendedError{0, 0, 0, 0};
    pending_refusal = last_refusal = DOS_REFUSAL_NONE;
}
