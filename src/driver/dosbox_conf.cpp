// SPDX-License-Identifier: MIT
// The DOSBox configuration reader. Only the [autoexec] section matters: its
// lines are the commands the emulator runs at start, among them the mounts.
// A command line is split at blanks, with double quotes holding a blank
// inside a word, as the emulator's own shell splits it.
#include "driver/dosbox_conf.h"

#include <cstring>

#include "platform/dos_path_parse.h"
#include "platform/host_text.h"
#include "platform/runtime.h"

namespace {

constexpr unsigned READ_ROOM = 512;
constexpr unsigned MAX_WORDS = 16;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits line (changed in place) into at most MAX_WORDS words.
unsigned split_words(char *line, char **words) {
    unsigned count = 0;
    char *from = line, *to = line;
    while (*from) {
        while (is_blank(*from))
            ++from;
        if (!*from || count == MAX_WORDS) break;
        words[count++] = to;
        bool quoted = false;
        while (*from && (quoted || !is_blank(*from))) {
            if (*from == '"')
                quoted = !quoted;
            else
                *to++ = *from;
            ++from;
        }
        if (*from) ++from;
        *to++ = '\0';
    }
    return count;
}

// The command a word names, without a leading '@', a directory or a .COM
// or .EXE ending: "Z:\MOUNT.COM" is MOUNT.
bool names_command(const char *word, const char *command) {
    if (*word == '@') ++word;
    for (const char *p = word; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') word = p + 1;
    char name[16];
    size_t length = strlen(word);
    if (length >= sizeof name) return false;
    memcpy(name, word, length + 1);
    if (length > 4 &&
        (dos_name_same(name + length - 4, ".COM") || dos_name_same(name + length - 4, ".EXE")))
        name[length - 4] = '\0';
    return dos_name_same(name, command);
}

// The drive index of a word "c" or "c:", or -1.
int drive_of(const char *word) {
    char letter = dos_upper(word[0]);
    if (letter < 'A' || letter > 'Z') return -1;
    if (word[1] && !(word[1] == ':' && !word[2])) return -1;
    return letter - 'A';
}

// Options of the two commands that take a value in the next word.
bool takes_value(const char *option) {
    static const char *const WITH_VALUE[] = {"-t",  "-freesize", "-size", "-label", "-usecd", "-z",
                                             "-fs", "-ide",      "-o",    "-chs",   nullptr};
    for (const char *const *o = WITH_VALUE; *o; ++o)
        if (dos_name_same(option, *o)) return true;
    return false;
}

// The directory word with a leading "~" or "~/" made HOME's. False when it
// does not fit.
bool expand_directory(const char *word, char *out) {
    const char *home = rt_getenv("HOME");
    size_t used = 0;
    if (word[0] == '~' && (word[1] == '\0' || word[1] == '/') && home && *home) {
        used = strlen(home);
        if (used >= DOSBOX_DIRECTORY_ROOM) return false;
        memcpy(out, home, used);
        ++word;
    }
    size_t length = strlen(word);
    if (used + length >= DOSBOX_DIRECTORY_ROOM) return false;
    memcpy(out + used, word, length + 1);
    return true;
}

// A command line of [autoexec]. False when its directory does not fit.
bool take_command(char *line, DosboxMounts *out) {
    char *words[MAX_WORDS];
    unsigned count = split_words(line, words);
    if (count == 0) return true;
    bool image = names_command(words[0], "IMGMOUNT");
    if (!image && !names_command(words[0], "MOUNT")) return true;
    bool remove = false;
    const char *given[2] = {nullptr, nullptr};
    unsigned positional = 0;
    for (unsigned i = 1; i < count; ++i) {
        const char *word = words[i];
        if (word[0] == '-' && word[1]) {
            if (dos_name_same(word, "-u"))
                remove = true;
            else if (takes_value(word))
                ++i;
        } else if (positional < 2) {
            given[positional++] = word;
        }
    }
    int drive = given[0] ? drive_of(given[0]) : -1;
    if (drive < 0) return true; // the emulator refuses it, or a boot drive by number
    if (remove) {
        out->drive[drive] = DOSBOX_REMOVED;
    } else if (!given[1]) {
        // mount X alone mounts nothing
    } else if (image) {
        out->drive[drive] = DOSBOX_IMAGE;
    } else {
        if (!expand_directory(given[1], out->directory[drive])) return false;
        out->drive[drive] = DOSBOX_DIRECTORY;
    }
    return true;
}

// One line of the file, whatever its section.
struct LineState {
    bool in_autoexec;
};

bool take_line(char *line, bool cut, LineState *state, DosboxMounts *out) {
    char *p = line;
    while (is_blank(*p))
        ++p;
    if (*p == '[') {
        char *end = strchr(p, ']');
        if (end) *end = '\0';
        state->in_autoexec = dos_name_same(p + 1, "autoexec");
        return true;
    }
    if (!state->in_autoexec || *p == '#') return true;
    if (cut) {
        // Only a command that mounts needs the whole line.
        char *words[MAX_WORDS];
        char probe[24];
        size_t length = strlen(p) < sizeof probe - 1 ? strlen(p) : sizeof probe - 1;
        memcpy(probe, p, length);
        probe[length] = '\0';
        if (split_words(probe, words) == 0) return true;
        return !names_command(words[0], "MOUNT") && !names_command(words[0], "IMGMOUNT");
    }
    return take_command(p, out);
}

} // namespace

uint16_t dosbox_read_mounts(const char *name, DosboxMounts *out) {
    memset(out, 0, sizeof *out);
    uint16_t error = 0;
    int16_t handle = host_text_open(name, &error);
    if (handle < 0) return error;

    char chunk[READ_ROOM];
    char line[DOSBOX_LINE_ROOM];
    size_t used = 0;
    bool cut = false;
    uint32_t number = 1;
    LineState state = {false};
    for (;;) {
        int32_t n = host_text_read(handle, chunk, sizeof chunk, &error);
        if (n < 0) break;
        // The end of the file ends its last line.
        bool at_end = n == 0;
        if (at_end) chunk[n++] = '\n';
        for (int32_t i = 0; i < n; ++i) {
            char c = chunk[i];
            if (c != '\n') {
                if (used < sizeof line - 1)
                    line[used++] = c;
                else
                    cut = true;
                continue;
            }
            line[used] = '\0';
            if (!take_line(line, cut, &state, out)) {
                out->bad_line = number;
                error = DOSBOX_LINE_TOO_LONG;
                break;
            }
            used = 0;
            cut = false;
            ++number;
        }
        if (at_end || error) break;
    }
    host_text_close(handle);
    return error;
}
