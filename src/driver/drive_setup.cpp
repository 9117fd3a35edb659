// SPDX-License-Identifier: MIT
// Drives from the command line, and why one the configuration named is
// missing.
#include "driver/drive_setup.h"

#include <cstdio>
#include <cstring>

#include "driver/dosbox_conf.h"
#include "driver/failure_report.h"
#include "filelayer/file_ops.h"
#include "host_traits.h" // this build's host: HOST_MAPS_DRIVES
#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/dos_system.h"
#include "platform/runtime.h"

namespace {

enum DriveNote : uint8_t { NOTE_NONE, NOTE_IMAGE, NOTE_NO_DIRECTORY };

struct DriveNotes {
    const char *conf_name;
    DriveNote note[26];
    bool explained[26];
};
DriveNotes drive_notes;

int drive_index(const char *dos_path) {
    char letter = dos_path_drive(dos_path);
    return letter ? letter - 'A' : -1;
}

} // namespace

bool drive_setup_from_dosbox(const char *name) {
    // Too large for the stack of the DOS program, where it is never read.
    DosboxMounts *mounts =
        static_cast<DosboxMounts *>(near_alloc(static_cast<uint16_t>(sizeof(DosboxMounts))));
    if (!mounts) {
        report_failure("read", name, failure_of(DOSERR_INSUFFICIENT_MEMORY));
        return false;
    }
    uint16_t error = dosbox_read_mounts(name, mounts);
    if (error == DOSBOX_LINE_TOO_LONG) {
        report_line("cannot read %s: the mount of line %lu is too long", name,
                    static_cast<unsigned long>(mounts->bad_line));
    } else if (error) {
        report_failure("read", name, failure_of_at(error, name));
    } else {
        drive_notes.conf_name = name;
        for (int d = 0; d < 26; ++d) {
            char letter = static_cast<char>('A' + d);
            DriveNote note = NOTE_NONE;
            switch (mounts->drive[d]) {
            case DOSBOX_NOT_NAMED:
                continue;
            case DOSBOX_REMOVED:
                break;
            case DOSBOX_IMAGE:
                note = NOTE_IMAGE;
                break;
            case DOSBOX_DIRECTORY:
                if (dos_map_drive(letter, mounts->directory[d]) == 0) {
                    drive_notes.note[d] = NOTE_NONE;
                    continue;
                }
                note = NOTE_NO_DIRECTORY;
                break;
            }
            dos_map_drive(letter, nullptr);
            drive_notes.note[d] = note;
        }
    }
    near_release(mounts);
    return error == 0;
}

bool drive_setup_map(char drive, const char *directory) {
    uint16_t error = dos_map_drive(drive, directory);
    if (error) {
        char room[REASON_ROOM];
        report_line("bad --drive %c=%s: %s", drive, directory,
                    reason_words(failure_of(error), room));
        return false;
    }
    const char path[] = {drive, ':', '\0'};
    int d = drive_index(path);
    if (d >= 0) drive_notes.note[d] = NOTE_NONE;
    return true;
}

namespace {

// The configuration's note for drive d, or null.
const char *config_note(int d, char *room, unsigned room_size) {
    if (drive_notes.note[d] == NOTE_NONE) return nullptr;
    if (drive_notes.note[d] == NOTE_IMAGE)
        snprintf(room, room_size,
                 "drive %c: is an image in %s (imgmount), which kstpack cannot read; mount a "
                 "directory instead",
                 'A' + d, drive_notes.conf_name);
    else
        snprintf(room, room_size, "drive %c: of %s is mounted on a directory that is not there",
                 'A' + d, drive_notes.conf_name);
    return room;
}

} // namespace

const char *drive_setup_note(const char *dos_path, char *room, unsigned room_size) {
    int d = drive_index(dos_path);
    if (d < 0 || drive_notes.explained[d]) return nullptr;
    const char *note = config_note(d, room, room_size);
    if (note) return note;
    // One hint wherever a drive nothing maps stops the run: -C, the
    // failure of a pack, the line before a fatal exit.
    if (!HOST_MAPS_DRIVES || !dos_drives_mapped() || file_drive_valid(static_cast<uint8_t>(d + 1)))
        return nullptr;
    char letter = static_cast<char>('A' + d);
    snprintf(room, room_size,
             "drive %c: is not mapped: give --drive %c=DIR, --dosbox-conf CONF whose "
             "[autoexec] mounts it, or KSTPACK_DRIVE_%c=DIR",
             letter, letter, letter);
    return room;
}

void drive_setup_explain(const char *dos_path) {
    char room[REPORT_LINE_ROOM];
    int d = drive_index(dos_path);
    if (d < 0) return;
    const char *note = config_note(d, room, sizeof room);
    if (!note || drive_notes.explained[d]) return;
    drive_notes.explained[d] = true;
    report_note(note);
}
