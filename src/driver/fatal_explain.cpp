// SPDX-License-Identifier: MIT
// The line before a fatal exit: the host's own messages say only which file
// failed, so this one says where the program looked, what it found and why
// DOS refused, in terms a sysop can act on.
#include "driver/fatal_explain.h"

#include <cstdio>
#include <cstring>

#include "confstore/conf_record.h"
#include "confstore/conf_store.h"
#include "driver/drive_setup.h"
#include "driver/failure_report.h"
#include "filelayer/file_ops.h"
#include "host_traits.h" // this build's host: HOST_MAPS_DRIVES, ...
#include "hostcfg/host_config.h"
#include "platform/dos_file.h"
#include "platform/dos_path_parse.h"
#include "platform/dos_system.h"
#include "platform/runtime.h"

namespace {

constexpr uint8_t READ_DENY_NONE = 0x40;
constexpr unsigned SHOWN_ROOM = 52; // the first line as the version check saw it

// The program's own path (argv[0]), where the search for KESTRAN.DAT looked
// second; null when unknown.
const char *program_path = nullptr;

// Text of the host's files made fit for one line: control characters and
// bytes past ASCII as '?'.
void printable(const char *text, char *room, unsigned room_size) {
    unsigned i = 0;
    for (; text[i] && i + 1 < room_size; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        room[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    room[i] = '\0';
}

// Whether -C named the directory searched first.
bool directory_given = false;

// The places the search looked, as the host names them (static, to spare
// the DOS stack): the current directory, the program's, and PATH's.
// DOS names its places with DOS paths of at most 67 characters; a host
// path may be longer, and is cut to the line's room when it is.
constexpr unsigned PLACE_ROOM = HOST_MAPS_DRIVES ? 256 : 80;
char here[PLACE_ROOM];
char beside[PLACE_ROOM];
char on_path[REPORT_LINE_ROOM];
char element[PLACE_ROOM];

// PATH's directories, each as the host names it, in the host's own list
// form; "PATH is empty" when it names none.
void host_path_list(void) {
    const char *list = rt_getenv("PATH");
    size_t used = 0;
    on_path[0] = '\0';
    while (list && *list) {
        size_t length = strcspn(list, ";");
        if (length > 0 && length < sizeof element) {
            memcpy(element, list, length);
            element[length] = '\0';
            char *name = beside; // free until the program's directory is named
            dos_host_directory_name(element, name, sizeof beside);
            if (used > 0 && used + 1 < sizeof on_path) on_path[used++] = HOST_PATH_LIST_SEPARATOR;
            size_t room = sizeof on_path - used;
            snprintf(on_path + used, room, "%s", name);
            used += strlen(on_path + used);
        }
        list += length;
        if (*list == ';') ++list;
    }
    if (used == 0) snprintf(on_path, sizeof on_path, "PATH is empty");
}

void explain_not_found(void) {
    host_path_list();
    dos_host_directory_name(nullptr, here, sizeof here);
    const char *advice = directory_given
                             ? "give -C the host's directory, the one that holds KESTRAN.DAT"
                             : "run the program in the host's directory or give it with -C";
    const char *program = program_path ? program_path : "";
    size_t directory = dos_path_directory_length(program);
    if (directory > 0 && directory < sizeof element) {
        memcpy(element, program, directory);
        // Without the backslash that ends it, but a root's.
        bool root = directory == 1 || (directory == 3 && element[1] == ':');
        element[root ? directory : directory - 1] = '\0';
        dos_host_directory_name(element, beside, sizeof beside);
        report_line("KESTRAN.DAT was not found: looked in the current directory (%s), then "
                    "beside the program in %s, then in each directory on PATH (%s); %s",
                    here, beside, on_path, advice);
    } else {
        report_line("KESTRAN.DAT was not found: looked in the current directory (%s), then in "
                    "each directory on PATH (%s); %s",
                    here, on_path, advice);
    }
}

// A path on a drive that is not there: DOS says only "path not found" (or
// "invalid drive"), which does not tell of the drive at all.
bool explain_drive(const char *path) {
    char drive = dos_path_drive(path);
    if (!drive || file_drive_valid(static_cast<uint8_t>(drive - 'A' + 1))) return false;
    // Where a note says why (and how to map it), the line names the drive
    // with it; on DOS, DOS's own answer.
    char room[REPORT_LINE_ROOM];
    bool noted = drive_setup_note(path, room, sizeof room) != nullptr;
    report_failure("open", path, noted ? failure_of(DOSERR_INVALID_DRIVE) : failure_left_at(path));
    return true;
}

void explain_open(const char *path) {
    if (!explain_drive(path)) report_failure("open", path, failure_left_at(path));
}

// What the first bytes of a conference file that is not one hold.
void explain_format(void) {
    char path[FILE_PATH_ROOM];
    conf_file_name(".@@@", path);
    RunFailure failure;
    int16_t handle = file_open(path, READ_DENY_NONE, &failure);
    if (handle == -1) {
        report_failure("read", path, failure);
        return;
    }
    int32_t size = file_seek(handle, 0, 2, &failure);
    uint8_t header[CONF_MAIN_HEADER_SIZE] = {0, 0};
    int32_t got = -1;
    if (size >= 0 && file_seek(handle, 0, 0, &failure) == 0)
        got = file_read(handle, header, sizeof header, &failure);
    file_close(handle);
    if (size < 0 || got < 0) {
        report_failure("read", path, failure);
    } else if (got < CONF_MAIN_HEADER_SIZE) {
        report_line("%s holds %ld bytes, too few for the header word %u that starts a "
                    "conference file; restore it from a backup or run KSTSETUP",
                    path, static_cast<long>(size), static_cast<unsigned>(CONF_MAIN_SIZE));
    } else {
        unsigned word = static_cast<unsigned>(header[0] | header[1] << 8);
        report_line("%s starts with the header word %u, not %u, the record size of a "
                    "conference file; restore it from a backup or run KSTSETUP",
                    path, word, static_cast<unsigned>(CONF_MAIN_SIZE));
    }
}

// The path in use, and where a bare name was read from.
const char *where_read(void) {
    return host_config_path == host_config_found_path ? "" : " in the current directory";
}

void explain_config_open(void) {
    bool missing =
        FileError.code == DOSERR_FILE_NOT_FOUND || FileError.code == DOSERR_PATH_NOT_FOUND;
    if (missing && host_config_path != host_config_found_path)
        explain_not_found();
    else
        explain_open(host_config_path);
}

void explain_version(void) {
    char shown[SHOWN_ROOM];
    printable(host_config.version, shown, sizeof shown);
    if (shown[0])
        report_line("%s%s starts with \"%s\", without the version mark 15.0 that kstpack needs",
                    host_config_path, where_read(), shown);
    else
        report_line("%s%s has an empty first line, without the version mark 15.0 that kstpack "
                    "needs",
                    host_config_path, where_read());
}

// extension: ".@@@" or ".ADD", the file that would not open.
void explain_store_open(const char *extension) {
    if (host_config.conf_file_path[0] == '\0') {
        report_line("line 31 of %s names no conference files", host_config_path);
        return;
    }
    char path[FILE_PATH_ROOM];
    conf_file_name(extension, path);
    explain_open(path);
}

} // namespace

void fatal_explain_start(const char *program, bool directory) {
    program_path = program;
    directory_given = directory;
    fatal_exit_explain = fatal_explain;
}

void fatal_explain(FatalReason reason) {
    // A KESTRAN.DAT written on Linux: every line after the first lands in
    // the first, and the values the run needs read as empty.
    if (strchr(host_config.version, '\n')) {
        report_line("%s%s was saved with LF line ends only, and the host reads lines ended by "
                    "CR LF, so its values are out of place; convert it (unix2dos) first",
                    host_config_path, where_read());
        return;
    }
    switch (reason) {
    case FATAL_CONFIG_OPEN:
        explain_config_open();
        return;
    case FATAL_CONFIG_VERSION:
        explain_version();
        return;
    case FATAL_MAIN_OPEN:
    case FATAL_ADD_OPEN:
        explain_store_open(reason == FATAL_ADD_OPEN ? ".ADD" : ".@@@");
        return;
    case FATAL_MAIN_FORMAT:
        explain_format();
        return;
    case FATAL_UNEXPLAINED:
        return;
    }
}
