// SPDX-License-Identifier: MIT
// The drive mapping of both hosted builds: which host directory a DOS drive
// letter stands for. The program's own mapping (dos_map_drive: --drive,
// --dosbox-conf) beats KSTPACK_DRIVE_X, which the start-up takes once, each
// made absolute then, so that a change of directory (-C) cannot move a
// relative one. Each host makes a name absolute and looks a directory up
// (host_absolute_copy, host_mapping_root, host_drive_own).
#include <cstdlib>

#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/dos_system.h"
#include "platform/hosted/hosted.h"

namespace {

// Drives the program mapped itself, which the environment does not
// override: a host directory, or null for a drive made absent.
bool program_mapped[26];
HostChar *program_roots[26];

// KSTPACK_DRIVE_X as the start-up found them; null for a variable unset or
// empty.
bool environment_taken = false;
HostChar *environment_roots[26];

const char *drive_variable(char drive) {
    static char variable[] = "KSTPACK_DRIVE_X";
    variable[sizeof variable - 2] = drive;
    return getenv(variable);
}

} // namespace

void hosted_drive_startup(void) {
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        const char *value = drive_variable(drive);
        free(environment_roots[drive - 'A']);
        environment_roots[drive - 'A'] = value && *value ? host_absolute_copy(value) : nullptr;
    }
    environment_taken = true;
}

const HostChar *hosted_drive_root(char drive) {
    if (program_mapped[drive - 'A']) return program_roots[drive - 'A'];
    if (environment_taken) return environment_roots[drive - 'A'];
    // A process that skipped the start-up (a test binary setting the
    // variables case by case) reads them as it goes.
    const char *value = drive_variable(drive);
    return value && *value ? host_name_now(value) : nullptr;
}

const HostChar *hosted_drive_root_trimmed(char drive, size_t *length) {
    const HostChar *root = hosted_drive_root(drive);
    if (!root || !*root) return nullptr;
    *length = 0;
    while (root[*length])
        ++*length;
    while (*length > 0 && root[*length - 1] == static_cast<HostChar>(HOST_SEPARATOR))
        --*length;
    return root;
}

bool hosted_drive_mapped_away(char drive) {
    return program_mapped[drive - 'A'] && !program_roots[drive - 'A'];
}

bool dos_drive_valid(uint8_t drive) {
    if (drive < 1 || drive > 26) return false;
    char letter = static_cast<char>('A' + drive - 1);
    if (hosted_drive_mapped_away(letter)) return false;
    const HostChar *root = hosted_drive_root(letter);
    return (root && *root) || host_drive_own(letter);
}

uint16_t dos_map_drive(char drive, const char *directory) {
    drive = dos_upper(drive);
    if (drive < 'A' || drive > 'Z') return DOSERR_INVALID_DRIVE;
    HostChar *root = nullptr;
    if (directory) {
        uint16_t error = host_mapping_root(directory, &root);
        if (error) return error;
    }
    free(program_roots[drive - 'A']);
    program_roots[drive - 'A'] = root;
    program_mapped[drive - 'A'] = true;
    return 0;
}
