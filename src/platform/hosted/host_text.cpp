// SPDX-License-Identifier: MIT
// Host files for both hosted builds: the steps of host_text.h that are the
// same on Linux and Windows, over each host's host_text_ calls (hosted.h),
// which name a file as the host names it and make the one system call that
// reads, compares or writes it.
#include "platform/host_text.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos_file.h"
#include "platform/hosted/hosted.h"

namespace {

// A lookup that failed because a name or directory is not there: nothing
// can be there for the other name to be.
bool missing(uint16_t error) {
    // A network path (invalid function, as DOS without a redirector
    // answers it) reaches no file of this host either.
    return error == DOSERR_FILE_NOT_FOUND || error == DOSERR_PATH_NOT_FOUND ||
           error == DOSERR_INVALID_DRIVE || error == DOSERR_INVALID_FUNCTION;
}

// Whether a and b (b a DOS path, a one when a_dos) name one file: as
// host_text_same.
int16_t same_file(const char *a, bool a_dos, const char *b, uint16_t *error) {
    HostPath host, dos;
    *error = host_comparison_side(a, a_dos, &host);
    if (!*error) *error = host_comparison_side(b, true, &dos);
    if (*error) return missing(*error) ? 0 : -1;
    return host_same_entry(&host, &dos, error);
}

} // namespace

uint16_t hosted_text_path(const char *name, ResolveMode mode, HostPath *out) {
    if (!host_names_dos_path(name)) return host_own_path(name, out);
    uint16_t error = hosted_resolve(name, mode, out);
    // A host file's failure is no service's: its refusal is left for no
    // later failure to carry.
    hosted_take_refusal();
    return error;
}

int16_t host_text_same(const char *name, const char *dos_path, uint16_t *error) {
    return same_file(name, false, dos_path, error);
}

int16_t host_text_same_dos(const char *dos_a, const char *dos_b, uint16_t *error) {
    return same_file(dos_a, true, dos_b, error);
}

uint16_t host_text_append_line(const char *name, const char *text) {
    HostPath host;
    uint16_t error = hosted_text_path(name, RESOLVE_CREATE, &host);
    if (error) return error;
    size_t length = strlen(text);
    size_t end = sizeof HOST_LINE_END - 1;
    char *line = static_cast<char *>(malloc(length + end));
    if (!line) return DOSERR_INSUFFICIENT_MEMORY;
    memcpy(line, text, length);
    memcpy(line + length, HOST_LINE_END, end);
    error = host_append_write(&host, line, length + end);
    free(line);
    return error;
}

uint16_t host_text_create_line(const char *name, const char *text) {
    HostPath host;
    uint16_t error = hosted_text_path(name, RESOLVE_CREATE, &host);
    return error ? error : host_create_write(&host, text, strlen(text));
}
