// SPDX-License-Identifier: MIT
// Finding KESTRAN.DAT. Every path built here is checked against its room
// first; a path that would not fit is skipped rather than cut, since a cut
// path names some other file.
#include "hostcfg/host_config_locate.h"

#include <cstring>

#include "filelayer/file_ops.h"
#include "hostcfg/cfg_convert.h"
#include "hostcfg/host_config.h"
#include "platform/dos_path_parse.h"
#include "platform/runtime.h"

static const char CONFIG_NAME[] = "KESTRAN.DAT";
constexpr uint8_t NOT_FOUND = 0xFF;
constexpr uint16_t SEARCH_ROOM = 512; // PATH copy and candidate, each with its zero

// The working rooms of cfg_search_path: static, to spare the DOS stack.
static char search_list[SEARCH_ROOM];
static char search_candidate[SEARCH_ROOM];

// Builds the program's directory followed by KESTRAN.DAT in
// host_config_found_path: false when the program path has no directory part
// or the result would not fit.
static bool path_beside_program(const char *program) {
    if (program == nullptr) return false;
    size_t dir_length = dos_path_directory_length(program);
    if (dir_length == 0) return false;
    if (dir_length + sizeof CONFIG_NAME > HOST_CONFIG_PATH_ROOM) return false;
    memcpy(host_config_found_path, program, dir_length);
    memcpy(host_config_found_path + dir_length, CONFIG_NAME, sizeof CONFIG_NAME);
    return true;
}

void host_config_locate(const char *program_path) {
    if (file_exists(host_config_path) != NOT_FOUND) return;
    if (path_beside_program(program_path) && file_exists(host_config_found_path) != NOT_FOUND) {
        host_config_path = host_config_found_path;
        return;
    }
    memcpy(host_config_found_path, CONFIG_NAME, sizeof CONFIG_NAME);
    if (cfg_search_path(host_config_found_path) == 0) host_config_path = host_config_found_path;
}

int16_t cfg_search_path(char *name) {
    if (file_exists(name) != NOT_FOUND) return 0;

    char *list = search_list;
    const char *path = rt_getenv("PATH");
    if (path == nullptr) path = "";
    cfg_copy_bounded(list, path, SEARCH_ROOM);
    // A PATH longer than the room is cut; the element the cut went through
    // would name some other directory, so it is dropped whole.
    size_t kept = strlen(list);
    if (path[kept] != 0 && path[kept] != ';') {
        char *last_separator = strrchr(list, ';');
        *(last_separator ? last_separator : list) = 0;
    }
    if (list[0] == 0) return -1;

    size_t name_length = strlen(name);
    char *candidate = search_candidate;
    PathWalk walk;
    for (char *dir = cfg_path_token(list, &walk); dir; dir = cfg_path_token(nullptr, &walk)) {
        size_t dir_length = strlen(dir);
        // Room for the directory, a '\' and the name with its zero.
        if (dir_length + 1 + name_length + 1 > SEARCH_ROOM) continue;
        memcpy(candidate, dir, dir_length + 1);
        cfg_add_backslash(candidate, SEARCH_ROOM);
        strcat(candidate, name);
        // Only a path that fits name's room can become the path in use.
        if (strlen(candidate) + 1 > HOST_CONFIG_PATH_ROOM) continue;
        if (file_exists(candidate) != NOT_FOUND) {
            memcpy(name, candidate, strlen(candidate) + 1);
            return 0;
        }
    }
    return -1;
}

char *cfg_path_token(char *list, PathWalk *walk) {
    char *scan;
    if (list != nullptr) {
        walk->list_end = list + strlen(list);
        scan = list;
    } else {
        if (walk->token_end == walk->list_end) return nullptr;
        scan = walk->token_end + 1;
    }
    char *separator = strchr(scan, ';');
    if (separator != nullptr) {
        *separator = 0;
        walk->token_end = separator;
    } else {
        walk->token_end = walk->list_end;
    }
    return scan;
}

void cfg_add_backslash(char *dir, uint16_t room) {
    size_t length = strlen(dir);
    if (length == 0 || dir[length - 1] == '\\') return;
    if (length + 2 > room) return;
    dir[length] = '\\';
    dir[length + 1] = 0;
}
