// SPDX-License-Identifier: MIT
// The byte images of a sample host's files.
#include "sample_tree.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// Turns a SampleHost description into file images held in strings, then writes them to disk. The
// byte builders derive each image from the description without touching the disk, and
// write_sample_host calls them in turn and stores the results. Records start zero-filled at a
// fixed size and have their fields laid over them at fixed offsets, so a short name is already
// followed by zeros.
constexpr int KESTRAN_LINES = 323;
constexpr size_t MAIN_SIZE = 548;
constexpr size_t ADD_SIZE = 256;
constexpr size_t FIDO_RECORD_SIZE = 243;
constexpr size_t MAIN_NAME_CHARS = 13;
constexpr size_t MAIN_NET_FLAG = 27;
constexpr size_t MAIN_PATH = 74;
constexpr size_t ADD_DIRECTORY = 54;
constexpr size_t ADD_NET_TYPE = 127;
constexpr size_t ADD_NAME_TAIL = 208;

// Low byte first: 548 is stored as 24 02 in hexadecimal. Both bytes must already exist in the
// string.
void put_word(std::string &bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

// Overwrites in place and adds no terminator. Text running past the end would lengthen the string
// and shift every later record, so callers cut or bound it.
void put_text(std::string &bytes, size_t offset, const std::string &text) {
    bytes.replace(offset, text.size(), text);
}

std::string flag_line(bool value) {
    return value ? "-1" : "0";
}

void write_bytes(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open too, since writing to an unopened stream leaves it failed.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace

SampleHost sample_host(void) {
    SampleHost host;
    host.conferences = {
        {"MAIN BOARD", false},
        {"FIDO NETMAIL", true},
        {"INTERNATIONAL ECHO", true}, // longer than 13: the name goes on in CNAMES.ADD
        {"LOCAL CHAT", false},        // was a Fido conference once
        {"", true},                   // a deleted conference keeps its flags
        {"PROGRAMMING", true},
    };
    // Out of order on purpose of coverage: number 1 occurs twice, 4 belongs to the conference with
    // an empty name, and 9 and 65535 lie beyond the last conference, 5.
    host.fido_records = {
        {1, "FIDO NETMAIL"}, {3, "LOCAL CHAT"},  {2, "INTERNATIONAL ECHO"}, {1, "FIDO NETMAIL"},
        {4, "OLD ECHO"},     {5, "PROGRAMMING"}, {9, "GONE CONFERENCE"},    {65535, "STRAY"},
    };
    host.fido_trailer = "AREAFIX SETTINGS\r\n";
    return host;
}

std::string kestran_dat_bytes(const SampleHost &host) {
    // Index 0 stays unused so that an index equals its line number; lines not set below come out
    // empty.
    std::vector<std::string> lines(KESTRAN_LINES + 1);
    long highest = host.highest_conference >= 0 ? host.highest_conference
                                                : static_cast<long>(host.conferences.size()) - 1;
    lines[1] = "15.0";
    lines[2] = "KESTRAN SAMPLE";
    lines[31] = SAMPLE_CONF_PATH;
    lines[52] = "COM1";
    lines[108] = std::to_string(highest < 0 ? 0 : highest);
    lines[163] = flag_line(host.cache_conferences);
    lines[231] = "C:\\KST\\";
    lines[245] = flag_line(host.fido_enabled);
    lines[246] = SAMPLE_FIDO_PATH;
    lines[247] = "C:\\KST\\FIDOQUE.DAT";
    std::string bytes;
    for (int i = 1; i <= KESTRAN_LINES; ++i)
        bytes += lines[i] + "\r\n";
    return bytes;
}

std::string cnames_main_bytes(const SampleHost &host) {
    std::string bytes(2, '\0');
    // The file opens with its record size, so record n starts at 2 + n * 548.
    put_word(bytes, 0, MAIN_SIZE);
    for (size_t n = 0; n < host.conferences.size(); ++n) {
        const SampleConference &conf = host.conferences[n];
        std::string record(MAIN_SIZE, '\0');
        put_text(record, 0, conf.name.substr(0, MAIN_NAME_CHARS));
        if (conf.fido) record[MAIN_NET_FLAG] = 1;
        put_text(record, MAIN_PATH, "C:\\KST\\MSGS\\CONF" + std::to_string(n));
        bytes += record;
    }
    return bytes;
}

std::string cnames_add_bytes(const SampleHost &host) {
    // A count above the number of conferences appends all-zero records; a smaller one leaves the
    // last conferences without a record.
    size_t count =
        host.add_records >= 0 ? static_cast<size_t>(host.add_records) : host.conferences.size();
    std::string bytes;
    for (size_t n = 0; n < count; ++n) {
        std::string record(ADD_SIZE, '\0');
        if (n < host.conferences.size()) {
            const SampleConference &conf = host.conferences[n];
            put_text(record, ADD_DIRECTORY, "C:\\KST\\MSGS\\");
            if (conf.fido) record[ADD_NET_TYPE] = 5;
            // "INTERNATIONAL ECHO" leaves " ECHO" here. The field has 48 bytes, so a 60-character
            // name puts 47 in it and keeps a final zero.
            if (conf.name.size() > MAIN_NAME_CHARS)
                put_text(record, ADD_NAME_TAIL, conf.name.substr(MAIN_NAME_CHARS));
        }
        bytes += record;
    }
    return bytes;
}

std::string fido_record_bytes(const SampleFidoRecord &record) {
    std::string bytes(FIDO_RECORD_SIZE, '\0');
    put_word(bytes, 0, record.number);
    put_text(bytes, 2, record.name.substr(0, FIDO_RECORD_SIZE - 2));
    // Starts after the name's zero: "FIDO NETMAIL" with number 1 gets its first pattern byte at
    // 15, value 106.
    for (size_t i = 2 + record.name.size() + 1; i < FIDO_RECORD_SIZE; ++i)
        bytes[i] = static_cast<char>((i * 7 + record.number) & 0xFF);
    return bytes;
}

// The count is written as given, not checked against the records, so a file can disagree with its
// own header.
std::string fido_file_bytes(uint16_t leading_word, uint16_t count,
                            const std::vector<SampleFidoRecord> &records,
                            const std::string &trailer) {
    std::string bytes(4, '\0');
    put_word(bytes, 0, leading_word);
    put_word(bytes, 2, count);
    for (const SampleFidoRecord &record : records)
        bytes += fido_record_bytes(record);
    return bytes + trailer;
}

std::string fido_file_bytes(const SampleHost &host) {
    uint16_t count = host.fido_count >= 0 ? static_cast<uint16_t>(host.fido_count)
                                          : static_cast<uint16_t>(host.fido_records.size());
    return fido_file_bytes(host.fido_leading_word, count, host.fido_records, host.fido_trailer);
}

void write_sample_host(const std::string &drive_root, const SampleHost &host) {
    std::filesystem::path dir = std::filesystem::path(drive_root) / SAMPLE_HOST_DIR;
    std::filesystem::create_directories(dir);
    write_bytes(dir / "KESTRAN.DAT", kestran_dat_bytes(host));
    write_bytes(dir / "CNAMES.@@@", cnames_main_bytes(host));
    write_bytes(dir / "CNAMES.ADD", cnames_add_bytes(host));
    // When skipped, a Fido file from an earlier run stays in place, and KESTRAN.DAT names its path
    // either way.
    if (host.write_fido_file) write_bytes(dir / SAMPLE_FIDO_FILE, fido_file_bytes(host));
}
