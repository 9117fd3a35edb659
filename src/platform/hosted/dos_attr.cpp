// SPDX-License-Identifier: MIT
// Get and set attributes on both hosted builds: the walk finds the entry,
// DOS's rules judge the change (dos_rules.h), the host reads or writes the
// bits (dos_attr.cpp there).
#include "platform/disk.h"
#include "platform/dos_file.h"
#include "platform/dos_rules.h"
#include "platform/hosted/hosted.h"

int16_t disk_get_attributes(const char *path, uint16_t *attributes) {
    HostPath host;
    uint8_t bits = 0;
    uint16_t error = hosted_resolve(path, RESOLVE_EXISTING, &host);
    if (!error) error = host_attributes_of(&host, &bits);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    *attributes = bits;
    return 0;
}

int16_t disk_set_attributes(const char *path, uint16_t attributes) {
    HostPath host;
    uint16_t error = hosted_resolve(path, RESOLVE_EXISTING, &host);
    if (error) return static_cast<int16_t>(hosted_fail(error));
    error = dos_rule_set_attributes(attributes);
    if (error) return static_cast<int16_t>(hosted_fail(error, DOS_LOCUS_REQUEST));
    error = host_set_attributes(&host, attributes);
    return error ? static_cast<int16_t>(hosted_fail(error)) : 0;
}
