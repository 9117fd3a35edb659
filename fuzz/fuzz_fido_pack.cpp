// SPDX-License-Identifier: MIT
// The program's pack of a Fido file of any bytes, on a host whose conference
// files mark the conferences of a bitmap of any bits, checked against a model
// of the pack written here from the file's layout: a whole file is replaced
// by exactly the packed bytes with one removal line per dropped record (its
// name never read past the record), a file that ends early is left as it
// was, and nothing is left beside it.
//
// Input: num_conferences modulo 2048 (2 bytes), the bitmap's bytes, then the
// Fido file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "confstore/conf_store.h"
#include "driver/pack_sequence.h"
#include "fuzz_support.h"
#include "hostcfg/host_config.h"

namespace {

constexpr size_t RECORD = 243;
constexpr size_t NAME_ROOM = 241;
const char *const FIDO_PATH = "C:\\KST\\FIDO.CFG";
const char *const PROGRESS =
    "\nscanning conference configuration...\npacking the fido configuration file...";

uint16_t num_conferences = 0;
std::vector<uint8_t> bits;
int16_t result = 0;

bool marked(uint16_t n) {
    return (bits[n / 8] & (1u << (n % 8))) != 0;
}

// CNAMES.@@@ and CNAMES.ADD up to the last marked conference, each named,
// the marked ones Fido conferences (net flag, net type 5); those past them
// read as not stored.
void write_conference_files(void) {
    constexpr size_t MAIN = 548, ADD = 256, NET_FLAG = 27, NET_TYPE = 127;
    size_t stored = 0;
    for (uint16_t n = 0; n < num_conferences; ++n)
        if (marked(n)) stored = n + 1u;
    std::string main_file(2 + stored * MAIN, '\0');
    std::string add_file(stored * ADD, '\0');
    main_file[0] = static_cast<char>(MAIN & 0xFF);
    main_file[1] = static_cast<char>(MAIN >> 8);
    for (size_t n = 0; n < stored; ++n) {
        char *record = &main_file[2 + n * MAIN];
        snprintf(record, 14, "CONF%zu", n);
        if (!marked(static_cast<uint16_t>(n))) continue;
        record[NET_FLAG] = 1;
        add_file[n * ADD + NET_TYPE] = 5;
    }
    fuzz_write_file("CNAMES.@@@", reinterpret_cast<const uint8_t *>(main_file.data()),
                    main_file.size());
    fuzz_write_file("CNAMES.ADD", reinterpret_cast<const uint8_t *>(add_file.data()),
                    add_file.size());
}

// The host's settings the store and the pack read.
void set_host_config(void) {
    memset(&host_config, 0, sizeof host_config);
    strcpy(host_config.conf_file_path, "CNAMES");
    strcpy(host_config.fido_config_path, FIDO_PATH);
    host_config.num_conferences = num_conferences;
    host_config.fido_enabled = 1;
    memset(&conf_store, 0, sizeof conf_store);
}

// The run from the store's open on, as the program makes it.
void pack(void) {
    conf_open(0);
    PackCounts counts{};
    result = pack_fido_config(host_config.num_conferences, host_config.fido_enabled,
                              host_config.fido_config_path, &counts);
    conf_close();
}

uint16_t word_at(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

struct Model {
    bool whole = false;
    std::string packed;
    std::string removals;
};

Model model_pack(const uint8_t *file, size_t size) {
    Model m;
    if (size < 4) return m;
    std::vector<uint8_t> marks = bits;
    uint16_t count = word_at(file + 2);
    std::string kept;
    uint16_t kept_count = 0;
    size_t at = 4;
    for (uint32_t i = 0; i < count; ++i, at += RECORD) {
        if (at + RECORD > size) return m; // ends inside the records
        const uint8_t *record = file + at;
        uint16_t number = word_at(record);
        if (number < num_conferences && (marks[number / 8] & (1u << (number % 8)))) {
            kept.append(reinterpret_cast<const char *>(record), RECORD);
            ++kept_count;
            marks[number / 8] = static_cast<uint8_t>(marks[number / 8] & ~(1u << (number % 8)));
        } else {
            const char *name = reinterpret_cast<const char *>(record + 2);
            const void *end = memchr(name, 0, NAME_ROOM);
            size_t length =
                end ? static_cast<size_t>(static_cast<const char *>(end) - name) : NAME_ROOM;
            char head[32];
            snprintf(head, sizeof head, "\nremoved %5d ", static_cast<int16_t>(number));
            m.removals += head + std::string(name, length) + "...";
        }
    }
    m.whole = true;
    m.packed.assign(reinterpret_cast<const char *>(file), 2);
    m.packed += static_cast<char>(kept_count & 0xFF);
    m.packed += static_cast<char>(kept_count >> 8);
    m.packed += kept;
    m.packed.append(reinterpret_cast<const char *>(file + at), size - at);
    return m;
}

void clear_leftovers(void) {
    for (const char *name : {"TMP.CFG", "tmp.cfg", "KST/FIDO.$CG", "ENDKST"})
        fuzz_remove_file(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup();
    if (size < 2) return 0;
    num_conferences = static_cast<uint16_t>(word_at(data) % 2048);
    size_t bitmap_bytes = (num_conferences + 7u) / 8u;
    bits.assign(bitmap_bytes + 1, 0);
    size_t given = size - 2 < bitmap_bytes ? size - 2 : bitmap_bytes;
    memcpy(bits.data(), data + 2, given);
    const uint8_t *file = data + 2 + given;
    size_t file_size = size - 2 - given;

    clear_leftovers();
    write_conference_files();
    set_host_config();
    fuzz_write_file("KST/FIDO.CFG", file, file_size);
    int status = fuzz_run(pack);
    fuzz_check(status == -1, "the pack never ends the program");

    std::string after = fuzz_read_file("KST/FIDO.CFG");
    std::string original(reinterpret_cast<const char *>(file), file_size);
    fuzz_check(!fuzz_file_exists("KST/FIDO.$CG"), "no FIDO.$CG is left");
    std::string out = fuzz_output();
    if (num_conferences == 0) {
        // Line 108's 65535: a count of 65536 wraps to 0, and no bitmap is had.
        fuzz_check(result == -1 && after == original, "no bitmap, no pack");
        fuzz_check(out == "Unable to allocate memory\n", "no bitmap is said");
        return 0;
    }
    Model m = model_pack(file, file_size);
    if (m.whole) {
        fuzz_check(result == 0, "a whole file is packed");
        fuzz_check(after == m.packed, "the packed file holds exactly the kept records");
        fuzz_check(out == PROGRESS + m.removals + "\ndone.\n",
                   "one removal line per dropped record");
        fuzz_check(!fuzz_file_exists("TMP.CFG"), "tmp.cfg is removed after the pack");
    } else {
        fuzz_check(result == -1, "a file that ends early is not packed");
        fuzz_check(after == original, "a file that ends early is left as it was");
        fuzz_check(out == PROGRESS + m.removals + "\ndone.\n",
                   "the removal lines before the shortfall are written");
    }
    return 0;
}
