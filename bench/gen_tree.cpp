// SPDX-License-Identifier: MIT
// Builds a host tree for the benchmark: KESTRAN.DAT in work/, the conference
// files and the Fido conference configuration file under c/KST/ (drive C:),
// the packed Fido file that a correct run leaves behind under expected/, and
// tree.info, a shell-readable list of the tree's sizes and counts.
//
//   gen_tree DIR CONFERENCES FIDO_RECORDS FIDO(0|1) CACHE(0|1)
//
// Every third conference (0, 3, 6, ...) is a Fido conference. The others fail
// the Fido test in each of its three ways. The Fido records cycle through a
// Fido conference, a duplicate of it or an out-of-range number, and a
// conference that is not a Fido conference, so the pack keeps one record in
// three and drops the rest.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr uint32_t MAIN_RECORD = 548;
constexpr uint32_t ADD_RECORD = 256;
constexpr uint32_t FIDO_RECORD = 243;
constexpr uint32_t HOST_LINES = 323;
constexpr uint32_t TRAILING_BYTES = 1000;
constexpr uint16_t LEADING_WORD = 0x0102;

void put16(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put_text(uint8_t *at, const std::string &text) {
    memcpy(at, text.data(), text.size());
}

[[noreturn]] void die(const std::string &what) {
    fprintf(stderr, "gen_tree: %s\n", what.c_str());
    exit(1);
}

// A file written through one large stdio buffer.
struct Output {
    FILE *file;
    std::vector<char> buffer;

    explicit Output(const std::string &path) : file(fopen(path.c_str(), "wb")), buffer(1 << 20) {
        if (!file) die("cannot create " + path);
        setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    }
    void write(const void *bytes, size_t count) {
        if (fwrite(bytes, 1, count, file) != count) die("write failed");
    }
    ~Output() {
        if (fclose(file) != 0) die("close failed");
    }
};

void make_dir(const std::string &path) {
    if (mkdir(path.c_str(), 0755) != 0) die("cannot create directory " + path);
}

// How conference n fails or passes the Fido test.
enum class Kind { FIDO, NO_NET_FLAG, WRONG_NET_TYPE, NO_NAME, PLAIN };

Kind kind_of(uint32_t n) {
    if (n % 3 == 0) return Kind::FIDO;
    if (n % 3 == 2) return Kind::PLAIN;
    switch ((n / 3) % 3) {
    case 0:
        return Kind::NO_NET_FLAG;
    case 1:
        return Kind::WRONG_NET_TYPE;
    default:
        return Kind::NO_NAME;
    }
}

// Some names run past the 13 characters of the main record into the tail of
// the additional record.
std::string conference_name(uint32_t n) {
    char name[64];
    if (n % 7 == 0)
        snprintf(name, sizeof name, "LONG CONFERENCE NAME %05u", static_cast<unsigned>(n));
    else
        snprintf(name, sizeof name, "CONF%05u", static_cast<unsigned>(n));
    return name;
}

void write_conferences(const std::string &dir, uint32_t conferences) {
    Output main_file(dir + "/CNAMES.@@@");
    Output add_file(dir + "/CNAMES.ADD");
    uint8_t header[2];
    put16(header, MAIN_RECORD);
    main_file.write(header, 2);
    for (uint32_t n = 0; n < conferences; ++n) {
        uint8_t main_record[MAIN_RECORD];
        uint8_t add_record[ADD_RECORD];
        // Bytes the program carries without reading them get a pattern, so
        // that a record is not mostly zeros.
        for (uint32_t i = 0; i < MAIN_RECORD; ++i)
            main_record[i] = static_cast<uint8_t>(0x20 + (n + i) % 64);
        for (uint32_t i = 0; i < ADD_RECORD; ++i)
            add_record[i] = static_cast<uint8_t>(0x40 + (n * 3 + i) % 64);
        memset(main_record, 0, 14);
        memset(add_record + 144, 0, ADD_RECORD - 144);

        Kind kind = kind_of(n);
        std::string name = kind == Kind::NO_NAME ? "" : conference_name(n);
        put_text(main_record, name.substr(0, 13));
        if (name.size() > 13) put_text(add_record + 208, name.substr(13));
        main_record[27] = kind == Kind::NO_NET_FLAG || kind == Kind::PLAIN ? 0 : 1;
        add_record[127] = kind == Kind::WRONG_NET_TYPE || kind == Kind::PLAIN ? 4 : 5;

        char path[64];
        int length =
            snprintf(path, sizeof path, "C:\\KST\\MSGS\\C%05u.MSG", static_cast<unsigned>(n));
        memset(main_record + 74, 0, 64);
        memcpy(main_record + 74, path, static_cast<size_t>(length));

        main_file.write(main_record, MAIN_RECORD);
        add_file.write(add_record, ADD_RECORD);
    }
}

// The conference that Fido record i names.
uint32_t fido_record_conference(uint32_t i, uint32_t conferences) {
    uint32_t fido_conferences = (conferences + 2) / 3;
    uint32_t fido_number = 3 * ((i / 3) % fido_conferences);
    switch (i % 3) {
    case 0:
        return fido_number;
    case 1:
        // Out of range: the first number past the last conference, or the
        // largest number a record can hold (shown as -1).
        if ((i / 3) % 8 == 3) return conferences;
        if ((i / 3) % 8 == 7) return 0xFFFF;
        return fido_number;
    default: {
        uint32_t other = 3 * (i / 3) + 2;
        return other < conferences ? other : 0xFFFF;
    }
    }
}

struct PackResult {
    uint32_t kept = 0;
    uint32_t removed = 0;
    uint64_t packed_size = 0;
};

// Writes the Fido file and the file that packing it must give.
PackResult write_fido_files(const std::string &input_path, const std::string &expected_path,
                            uint32_t conferences, uint32_t records) {
    std::vector<bool> marked(conferences);
    for (uint32_t n = 0; n < conferences; ++n)
        marked[n] = kind_of(n) == Kind::FIDO;

    uint8_t trailing[TRAILING_BYTES];
    for (uint32_t i = 0; i < TRAILING_BYTES; ++i)
        trailing[i] = static_cast<uint8_t>(i * 7);

    std::vector<uint8_t> kept_records;
    PackResult result;
    {
        Output input(input_path);
        uint8_t header[4];
        put16(header, LEADING_WORD);
        put16(header + 2, records);
        input.write(header, 4);
        for (uint32_t i = 0; i < records; ++i) {
            uint8_t record[FIDO_RECORD];
            for (uint32_t b = 0; b < FIDO_RECORD; ++b)
                record[b] = static_cast<uint8_t>(0x30 + (i + b) % 48);
            uint32_t number = fido_record_conference(i, conferences);
            put16(record, number);
            char name[32];
            int length = snprintf(name, sizeof name, "ECHO.%05u", static_cast<unsigned>(i));
            memcpy(record + 2, name, static_cast<size_t>(length) + 1);
            input.write(record, FIDO_RECORD);

            if (number < conferences && marked[number]) {
                marked[number] = false;
                kept_records.insert(kept_records.end(), record, record + FIDO_RECORD);
                ++result.kept;
            } else {
                ++result.removed;
            }
        }
        input.write(trailing, TRAILING_BYTES);
    }
    Output expected(expected_path);
    uint8_t header[4];
    put16(header, LEADING_WORD);
    put16(header + 2, result.kept);
    expected.write(header, 4);
    expected.write(kept_records.data(), kept_records.size());
    expected.write(trailing, TRAILING_BYTES);
    result.packed_size = 4 + kept_records.size() + TRAILING_BYTES;
    return result;
}

void write_host_config(const std::string &path, uint32_t conferences, bool fido, bool cache) {
    std::vector<std::string> lines(HOST_LINES + 1, "0");
    lines[1] = "KESTRAN 15.0";
    lines[31] = "C:\\KST\\CNAMES";
    lines[52] = "COM1";
    lines[108] = std::to_string(conferences - 1);
    lines[163] = cache ? "-1" : "0";
    lines[245] = fido ? "-1" : "0";
    lines[246] = "C:\\KST\\FIDOCONF.CFG";
    lines[314] = "ATA";
    lines[316] = "ATDT";
    Output out(path);
    for (uint32_t line = 1; line <= HOST_LINES; ++line) {
        std::string text = lines[line] + "\r\n";
        out.write(text.data(), text.size());
    }
}

uint64_t file_size(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) die("cannot stat " + path);
    return static_cast<uint64_t>(info.st_size);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 6) die("usage: gen_tree DIR CONFERENCES FIDO_RECORDS FIDO(0|1) CACHE(0|1)");
    std::string root = argv[1];
    uint32_t conferences = static_cast<uint32_t>(strtoul(argv[2], nullptr, 10));
    uint32_t records = static_cast<uint32_t>(strtoul(argv[3], nullptr, 10));
    bool fido = strcmp(argv[4], "1") == 0;
    bool cache = strcmp(argv[5], "1") == 0;
    if (conferences < 1 || conferences > 65535) die("CONFERENCES must lie in 1..65535");
    if (records > 65535) die("FIDO_RECORDS must lie in 0..65535");

    make_dir(root);
    make_dir(root + "/work");
    make_dir(root + "/c");
    make_dir(root + "/c/KST");
    make_dir(root + "/expected");
    std::string kst = root + "/c/KST";

    write_host_config(root + "/work/KESTRAN.DAT", conferences, fido, cache);
    write_conferences(kst, conferences);
    PackResult pack = write_fido_files(kst + "/FIDOCONF.CFG", root + "/expected/FIDOCONF.CFG",
                                       conferences, records);

    FILE *info = fopen((root + "/tree.info").c_str(), "w");
    if (!info) die("cannot create tree.info");
    fprintf(info, "conferences=%u\n", conferences);
    fprintf(info, "fido_conferences=%u\n", (conferences + 2) / 3);
    fprintf(info, "fido_records=%u\n", records);
    fprintf(info, "fido_enabled=%d\ncache_allowed=%d\n", fido, cache);
    fprintf(info, "kept=%u\nremoved=%u\n", pack.kept, pack.removed);
    fprintf(info, "packed_size=%llu\n", static_cast<unsigned long long>(pack.packed_size));
    fprintf(info, "host_size=%llu\n",
            static_cast<unsigned long long>(file_size(root + "/work/KESTRAN.DAT")));
    fprintf(info, "main_size=%llu\n",
            static_cast<unsigned long long>(file_size(kst + "/CNAMES.@@@")));
    fprintf(info, "add_size=%llu\n",
            static_cast<unsigned long long>(file_size(kst + "/CNAMES.ADD")));
    fprintf(info, "fido_size=%llu\n",
            static_cast<unsigned long long>(file_size(kst + "/FIDOCONF.CFG")));
    if (fclose(info) != 0) die("cannot write tree.info");
    return 0;
}
