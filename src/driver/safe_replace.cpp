// The replacement through KSTPACK.$$$ and its recovery.
#include "driver/safe_replace.h"

#include <cstring>

#include "driver/failure_report.h"
#include "driver/file_copy.h"
#include "filelayer/file_ops.h"
#include "platform/dos_file.h"
#include "platform/runtime.h"

namespace {

uint16_t last_dos_error(void) {
    file_capture_error();
    return FileError.code;
}

// Closes and removes the copy after a failure before the old file was deleted.
void discard_copy(int16_t held, const char *copy) {
    file_close(held);
    dos_delete(copy);
}

void report_copy_failure(uint16_t result, const char *source, const char *copy, uint16_t code) {
    switch (result) {
    case COPY_NO_SOURCE:
        report_failure("open", source, code);
        break;
    case COPY_NO_TARGET:
        report_failure("create", copy, code);
        break;
    case COPY_READ_FAILED:
        report_failure("read", source, code);
        break;
    case COPY_WRITE_FAILED:
        report_failure("write", copy, code);
        break;
    default:
        report_failure("copy to", copy, code);
        break;
    }
}

// Whether the last component of path is the copy's name, as DOS compares
// names: without regard to case.
bool names_the_copy(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == ':') name = p + 1;
    const char *copy = PACKED_COPY_NAME;
    for (; *name && *copy; ++name, ++copy) {
        char c = *name >= 'a' && *name <= 'z' ? static_cast<char>(*name - 'a' + 'A') : *name;
        if (c != *copy) return false;
    }
    return *name == '\0' && *copy == '\0';
}

// False when the path names a drive that does not exist; a path without a
// drive is on the current one.
bool drive_exists(const char *path) {
    char letter = path[0];
    if (letter == '\0' || path[1] != ':') return true;
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return true; // not a drive: the services judge it
    return dos_drive_valid(static_cast<uint8_t>(letter - 'A' + 1));
}

} // namespace

int16_t entry_present(const char *path) {
    if (file_exists(path) != 0xFF) return 1;
    file_capture_error();
    uint16_t code = FileError.code;
    return code == DOSERR_FILE_NOT_FOUND || code == DOSERR_PATH_NOT_FOUND ||
                   code == DOSERR_NO_MORE_FILES
               ? 0
               : -1;
}

int16_t packed_copy_path(const char *target, char *room) {
    // The directory part ends at the last '\', or after a drive's ':'.
    size_t directory = 0;
    for (size_t i = 0; target[i]; ++i)
        if (target[i] == '\\' || target[i] == ':') directory = i + 1;
    size_t name = strlen(PACKED_COPY_NAME);
    if (directory + name >= static_cast<size_t>(FILE_PATH_ROOM)) return -1;
    memcpy(room, target, directory);
    memcpy(room + directory, PACKED_COPY_NAME, name + 1);
    return 0;
}

int16_t settle_packed_copy(const char *target) {
    // A file of the copy's own name would be taken for a stale copy of
    // itself and deleted.
    if (names_the_copy(target)) {
        rt_eprintf("kstpack: cannot pack %s: %s is the name of the packed copy\n", target,
                   PACKED_COPY_NAME);
        return -1;
    }
    // Checked first, so that the line names the path the user wrote, not the
    // copy's; and some DOS versions answer a search on a drive that does not
    // exist with "path not found", which would pass for a missing Fido file.
    if (!drive_exists(target)) {
        report_failure("look for", target, DOSERR_INVALID_DRIVE);
        return -1;
    }
    char copy[FILE_PATH_ROOM];
    if (packed_copy_path(target, copy) < 0) {
        report_failure("place a packed copy beside", target, DOSERR_PATH_NOT_FOUND);
        return -1;
    }
    int16_t copy_present = entry_present(copy);
    if (copy_present < 0) {
        report_failure("look for", copy, FileError.code);
        return -1;
    }
    if (copy_present == 0) return 0;

    int16_t target_present = entry_present(target);
    if (target_present < 0) {
        report_failure("look for", target, FileError.code);
        return -1;
    }
    if (target_present == 0) {
        // Only the rename after the delete was missing: the copy is complete.
        if (dos_rename(copy, target) < 0) {
            uint16_t code = last_dos_error();
            char words[16];
            rt_eprintf("kstpack: cannot rename %s to %s: %s\n", copy, target,
                       reason_words(code, words));
            return -1;
        }
        rt_eprintf("kstpack: recovered %s from %s, left by an interrupted pack\n", target, copy);
        return 0;
    }

    // Beside an existing file the copy is unfinished; while another pack
    // holds it open it cannot be deleted, and that pack must be left alone.
    if (dos_delete(copy) < 0) {
        uint16_t code = last_dos_error();
        if (code == DOSERR_SHARING_VIOLATION)
            rt_eprintf("kstpack: another pack is running: %s is in use\n", copy);
        else
            report_failure("delete the unfinished copy", copy, code);
        return -1;
    }
    return 0;
}

int16_t replace_file_safely(const char *source, int16_t source_handle, const char *target) {
    char copy[FILE_PATH_ROOM];
    if (packed_copy_path(target, copy) < 0) {
        file_close(source_handle);
        report_failure("place a packed copy beside", target, DOSERR_PATH_NOT_FOUND);
        return -1;
    }

    int16_t held = 0;
    uint16_t code = 0;
    uint16_t result = copy_open_file_held(source_handle, source, copy, &held, &code);
    if (result != COPY_OK || held <= 0) {
        file_close(source_handle);
        // The copy's name taken between its delete and its create: another
        // pack of this file made its own copy there and holds it.
        if (result == COPY_NO_TARGET && code == DOSERR_FILE_EXISTS)
            rt_eprintf("kstpack: another pack is running: %s is in use\n", copy);
        else
            report_copy_failure(result, source, copy, code);
        return -1;
    }
    if (dos_commit(held) < 0) {
        code = last_dos_error();
        file_close(source_handle);
        discard_copy(held, copy);
        report_failure("commit", copy, code);
        return -1;
    }
    if (dos_delete(target) < 0) {
        code = last_dos_error();
        // A target already gone (another pack of it got there first) is as
        // good as deleted; throwing the copy away would leave neither.
        if (code != DOSERR_FILE_NOT_FOUND) {
            file_close(source_handle);
            discard_copy(held, copy);
            report_failure("replace", target, code);
            return -1;
        }
    }
    // The copy stays open through the rename, so that no other pack takes it
    // for an unfinished one and deletes it while the target is missing.
    if (dos_rename(copy, target) < 0) {
        code = last_dos_error();
        file_close(source_handle);
        file_close(held);
        char words[16];
        rt_eprintf("kstpack: cannot rename %s to %s: %s; the packed file is kept as %s\n", copy,
                   target, reason_words(code, words), copy);
        return -1;
    }
    file_close(source_handle);
    file_close(held);
    dos_delete(source);
    return 0;
}
