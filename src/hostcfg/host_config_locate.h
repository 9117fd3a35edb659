// SPDX-License-Identifier: MIT
// Finding KESTRAN.DAT: the current directory, the program's own directory,
// then each directory on PATH.
#pragma once

#include <cstdint>

// Points host_config_path at the first KESTRAN.DAT found, or leaves the bare
// name when there is none. program_path is the program's own path in DOS
// form (argv[0]); null or empty when unknown, and the search then skips the
// program's directory.
void host_config_locate(const char *program_path);
// name (a room of HOST_CONFIG_PATH_ROOM) holds a file name: 0 when it exists
// as given or in a PATH directory, name then holding the path found; -1 with
// name unchanged otherwise.
int16_t cfg_search_path(char *name);
// The next ';'-separated element of list, or of the list of the previous call
// when list is null; null when the list is used up. Empty elements are
// returned as empty texts. Writes zeros over the separators.
char *cfg_path_token(char *list);
// Appends '\' to a non-empty dir that lacks one, when it fits in room.
void cfg_add_backslash(char *dir, uint16_t room);
