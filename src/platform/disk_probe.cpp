// SPDX-License-Identifier: MIT
// Two answers of the disk that the dos_ services, the dry run's overlay and
// the DOS host all ask: a device's name refused, and whether an entry is
// there. Portable, below the services and the overlay alike, so that
// neither calls back up into the other.
#include <cstdint>

#include "platform/disk.h"
#include "platform/dos_error_table.h"

int16_t disk_refuse_device(void) {
    DosExtendedError answer = dos_error_answer(DOSERR_ACCESS_DENIED);
    disk_note_refusal(DOS_REFUSAL_DEVICE);
    disk_set_error(&answer);
    return -1;
}

bool disk_has(const char *path, uint16_t *attributes) {
    DosExtendedError saved;
    dos_get_extended_error(&saved);
    if (disk_get_attributes(path, attributes) == 0) return true;
    disk_set_error(&saved);
    return false;
}
