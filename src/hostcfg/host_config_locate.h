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
// Where a walk over a ';'-separated list stands: the separator that ended
// the element given last (or the list's end), and the list's end.
struct PathWalk {
    char *token_end;
    char *list_end;
};
// The first ';'-separated element of list, starting *walk, or when list is
// null the next one of the walk; null when the list is used up. Empty
// elements are returned as empty texts. Writes zeros over the separators.
char *cfg_path_token(char *list, PathWalk *walk);
// Appends '\' to a non-empty dir that lacks one, when it fits in room.
void cfg_add_backslash(char *dir, uint16_t room);
