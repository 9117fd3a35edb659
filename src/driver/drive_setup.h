// SPDX-License-Identifier: MIT
// The drives of a run from the command line: the mounts of a DOSBox
// configuration, then each --drive, both before what the environment says;
// and the note for a path on a drive the configuration mounted in a way the
// program cannot use.
#pragma once

#include <cstdint>

// Maps the drives of the DOSBox configuration in the host file name. A
// directory mount maps its drive; a drive the configuration removed, mounts
// as an image or mounts on a directory that is not there has none. false
// after one line on stderr when the file cannot be read.
bool drive_setup_from_dosbox(const char *name);
// Maps drive (a letter) onto the host directory. false after one line on
// stderr naming the option, when the directory is none.
bool drive_setup_map(char drive, const char *directory);
// The words that say why the drive of a DOS path has no directory: the
// DOSBox configuration's cause (an image, a missing directory), or, where
// the program maps drives, that nothing maps it and how to map it; null
// when the drive is there, the path names none, or drive_setup_explain has
// said it already.
const char *drive_setup_note(const char *dos_path, char *room, unsigned room_size);
// Writes the configuration's note for the path's drive (an image, a missing
// directory) on stderr, once per drive; a drive nothing maps is named by
// the failure it causes.
void drive_setup_explain(const char *dos_path);
