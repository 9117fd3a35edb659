// SPDX-License-Identifier: MIT
// The drive setup of the DOS program: its drives are DOS's own, and the
// command line refuses --drive and --dosbox-conf before any of these could
// be reached, so the DOSBox reader and the drive mapping stay out of it.
#include "driver/drive_setup.h"

bool drive_setup_from_dosbox(const char *) {
    return false;
}

bool drive_setup_map(char, const char *) {
    return false;
}

const char *drive_setup_note(const char *, char *, unsigned) {
    return nullptr;
}

void drive_setup_explain(const char *) {}
