// SPDX-License-Identifier: MIT
// The run's files compared in the order given, so that the first named is
// the one a line reports.
#include "driver/file_clash.h"

#include "platform/dos_names.h"
#include "platform/host_text.h"

int16_t file_clash(const char *name, uint8_t kind, const char *const *paths, uint8_t count,
                   uint8_t *which, uint16_t *error) {
    // A DOS device's name (line 246 naming CON) names no file, so it is none
    // of the others; the run refuses it for itself, with its own line, where
    // a host that cannot resolve the name would only say it cannot tell.
    if (kind == CLASH_DOS_PATH && dos_path_names_device(name)) return 0;
    for (uint8_t i = 0; i < count; ++i) {
        const char *path = paths[i];
        if (!path || !*path || dos_path_names_device(path)) continue;
        int16_t same = kind == CLASH_DOS_PATH ? host_text_same_dos(name, path, error)
                                              : host_text_same(name, path, error);
        if (same != 0) {
            *which = i;
            return same;
        }
    }
    return 0;
}
