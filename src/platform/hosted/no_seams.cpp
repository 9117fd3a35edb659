// SPDX-License-Identifier: MIT
// The seams as the programs that ship have them: none. Every file service
// still enters through disk_enter, which here never fails a call; no
// create fails late; and no start-up setting of the environment is read.
// The test variant of the platform has fail_inject.cpp and
// test_settings.cpp in place of this file.
#include "platform/disk.h"
#include "platform/hosted/hosted.h"

uint16_t disk_enter(DosService) {
    return 0;
}

uint16_t hosted_late_create_failure(void) {
    return 0;
}

void hosted_test_settings(void) {}
