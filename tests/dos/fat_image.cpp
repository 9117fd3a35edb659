// SPDX-License-Identifier: MIT
// fat_image pack DIR IMAGE | unpack IMAGE DIR: moves the files of a
// directory into the root of a 1.44 MB FAT12 floppy image and back, so that
// the DOS smoke suite can give DOSBox a drive (imgmount) whose files carry
// real DOS attributes: on a mounted host directory DOSBox reports none. A
// file whose owner may not write it is read-only in the image, and a
// read-only file of the image comes back with mode 0444. Only the root
// directory is used; names must be 8.3. A host-side program of the suite.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds a whole floppy image in one string in memory, or takes one apart. Packing writes the boot
// sector, then for each file its cluster chain, data and root entry, and saves the string at the
// end; unpacking walks the root entries and follows each chain. Numbers go through the
// little-endian helpers, and the FAT helpers hide the 12-bit packing and keep both FAT copies
// equal. Failures are thrown and become exit status 1 in main.
constexpr uint32_t SECTOR = 512;
constexpr uint32_t SECTORS = 2880;
constexpr uint32_t FAT_SECTORS = 9;
constexpr uint32_t ROOT_ENTRIES = 224;
// One boot sector and two FATs of 9 sectors come first: 512 * 19 = 9728.
constexpr uint32_t ROOT_START = SECTOR * (1 + 2 * FAT_SECTORS);
// The root takes 224 * 32 = 7168 bytes, so cluster 2, the first data cluster, starts at byte
// 16896, sector 33.
constexpr uint32_t DATA_START = ROOT_START + ROOT_ENTRIES * 32;
constexpr uint8_t ATTR_READONLY = 0x01, ATTR_VOLUME = 0x08, ATTR_DIRECTORY = 0x10,
                  ATTR_ARCHIVE = 0x20;

// Stores the low byte first and drops bits above 16; the caller must keep at + 1 inside the image.
void put16(std::string &image, size_t at, uint32_t value) {
    image[at] = static_cast<char>(value & 0xFF);
    image[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

uint32_t get16(const std::string &image, size_t at) {
    // The casts to uint8_t stop bytes of 0x80 and above from being sign-extended into the upper
    // bits.
    return static_cast<uint8_t>(image[at]) | static_cast<uint8_t>(image[at + 1]) << 8;
}

uint32_t get32(const std::string &image, size_t at) {
    return get16(image, at) | get16(image, at + 2) << 16;
}

// Two entries share three bytes. Cluster 2 is at offset 3 and takes the low 12 bits of the pair;
// cluster 3 is at offset 4 and takes the high 12. Only the first FAT is read.
uint32_t fat_entry(const std::string &image, uint32_t cluster) {
    uint32_t pair = get16(image, SECTOR + cluster * 3 / 2);
    return cluster % 2 ? pair >> 4 : pair & 0xFFF;
}

void set_fat_entry(std::string &image, uint32_t cluster, uint32_t value) {
    for (uint32_t copy = 0; copy < 2; ++copy) {
        size_t at = SECTOR * (1 + copy * FAT_SECTORS) + cluster * 3 / 2;
        uint32_t pair = get16(image, at);
        // Keeps the 4 bits that belong to the neighbouring entry. The value must fit in 12 bits,
        // or it would spill into them.
        pair = cluster % 2 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
        put16(image, at, pair);
    }
}

// "NAME.EXT" as the 11 blank-padded characters of a directory entry.
std::string entry_name(const std::string &name) {
    size_t dot = name.find('.');
    // Without a dot, dot is npos and the whole name becomes the base. A name such as ".rc" has an
    // empty base and is refused below.
    std::string base = name.substr(0, dot),
                ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3)
        throw std::runtime_error("not 8.3: " + name);
    // "a.c" becomes 'A', seven blanks, 'C' and two blanks; the dot itself is not stored.
    std::string entry =
        base + std::string(8 - base.size(), ' ') + ext + std::string(3 - ext.size(), ' ');
    for (char &c : entry)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return entry;
}

void pack(const fs::path &dir, const fs::path &image_path) {
    std::string image(SECTOR * SECTORS, '\0');
    const char boot[] = "\xEB\x3C\x90MSDOS5.0";
    // The explicit count of 11 leaves out the literal's terminating zero.
    image.replace(0, 11, boot, 11);
    put16(image, 11, SECTOR);
    image[13] = 1;       // sectors per cluster
    put16(image, 14, 1); // reserved sectors
    image[16] = 2;       // FATs
    put16(image, 17, ROOT_ENTRIES);
    put16(image, 19, SECTORS);
    image[21] = static_cast<char>(0xF0); // media: 1.44 MB floppy
    put16(image, 22, FAT_SECTORS);
    put16(image, 24, 18); // sectors per track
    put16(image, 26, 2);  // heads
    image.replace(54, 8, "FAT12   ");
    image[510] = 0x55;
    image[511] = static_cast<char>(0xAA);
    // Entries 0 and 1 stand for no cluster: the first repeats the media byte 0xF0 in its low bits,
    // the second is an end mark. Files therefore begin at cluster 2.
    set_fat_entry(image, 0, 0xFF0);
    set_fat_entry(image, 1, 0xFFF);

    uint32_t next_cluster = 2, entry = 0;
    for (const fs::directory_entry &file : fs::directory_iterator(dir)) {
        if (!file.is_regular_file()) continue;
        if (entry == ROOT_ENTRIES) throw std::runtime_error("too many files");
        std::ifstream in(file.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Rounds up: 513 bytes need 2 clusters, 512 need 1 and an empty file none.
        uint32_t clusters = static_cast<uint32_t>((bytes.size() + SECTOR - 1) / SECTOR);
        // Checked before this file's chain is written, so the replace calls below stay inside the
        // image.
        if (DATA_START + (next_cluster - 2 + clusters) * SECTOR > image.size())
            throw std::runtime_error("the files do not fit");
        // FAT marks an empty file by start cluster 0, since it owns no cluster.
        uint32_t first = clusters ? next_cluster : 0;
        for (uint32_t i = 0; i < clusters; ++i, ++next_cluster) {
            set_fat_entry(image, next_cluster, i + 1 < clusters ? next_cluster + 1 : 0xFFF);
            // Both lengths are equal, so the image keeps its size. For 600 bytes the pieces are
            // 512 and 88, and the rest of the last cluster stays zero.
            image.replace(DATA_START + (next_cluster - 2) * SECTOR,
                          std::min<size_t>(SECTOR, bytes.size() - i * SECTOR),
                          bytes.substr(i * SECTOR, SECTOR));
        }
        size_t at = ROOT_START + 32 * entry++;
        image.replace(at, 11, entry_name(file.path().filename().string()));
        bool writable =
            (fs::status(file.path()).permissions() & fs::perms::owner_write) != fs::perms::none;
        image[at + 11] = static_cast<char>(writable ? ATTR_ARCHIVE : ATTR_READONLY | ATTR_ARCHIVE);
        put16(image, at + 24, 0x5A21); // 2025-01-01
        put16(image, at + 26, first);
        put16(image, at + 28, static_cast<uint32_t>(bytes.size() & 0xFFFF));
        put16(image, at + 30, static_cast<uint32_t>(bytes.size() >> 16));
    }
    // Written only after every file was packed, so a thrown error leaves an existing image file
    // untouched.
    std::ofstream(image_path, std::ios::binary) << image;
}

void unpack(const fs::path &image_path, const fs::path &dir) {
    std::ifstream in(image_path, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The exact size keeps every root entry read below in range. It is tested before the target
    // directory is wiped, so a wrong image costs nothing.
    if (image.size() != SECTOR * SECTORS) throw std::runtime_error("not a 1.44 MB image");
    // Removes everything already in the target, so afterwards it holds only files from the image.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (uint32_t entry = 0; entry < ROOT_ENTRIES; ++entry) {
        size_t at = ROOT_START + 32 * entry;
        uint8_t first_byte = static_cast<uint8_t>(image[at]);
        // A zero first byte marks the end of the used entries, while 0xE5 marks a deleted one that
        // is skipped.
        if (first_byte == 0) break;
        uint8_t attributes = static_cast<uint8_t>(image[at + 11]);
        if (first_byte == 0xE5 || attributes & (ATTR_VOLUME | ATTR_DIRECTORY)) continue;
        std::string base = image.substr(at, 8), ext = image.substr(at + 8, 3);
        // For an all-blank field find_last_not_of returns npos, and npos + 1 is 0, so the whole
        // field is erased.
        base.erase(base.find_last_not_of(' ') + 1);
        ext.erase(ext.find_last_not_of(' ') + 1);
        std::string name = ext.empty() ? base : base + "." + ext;
        uint32_t size = get32(image, at + 28);
        std::string bytes;
        // The size ends the loop, not the end mark. An empty file never enters it, so its start
        // cluster 0 is not taken for an error.
        for (uint32_t cluster = get16(image, at + 26); bytes.size() < size;
             cluster = fat_entry(image, cluster)) {
            // Reaching a free or reserved entry or an end mark here means the chain is shorter
            // than the size.
            if (cluster < 2 || cluster >= 0xFF0) throw std::runtime_error("broken chain: " + name);
            bytes += image.substr(DATA_START + (cluster - 2) * SECTOR, SECTOR);
        }
        // Whole clusters were appended, so the tail is cut: 600 bytes were read as 1024.
        bytes.resize(size);
        std::ofstream(dir / name, std::ios::binary) << bytes;
        // Done after the write, because the temporary stream has closed the file by then and a
        // mode of 0444 would refuse opening it for writing.
        if (attributes & ATTR_READONLY) chmod((dir / name).c_str(), 0444);
    }
}

} // namespace

int main(int argc, char **argv) {
    try {
        // Any other argument count leaves the command empty, which falls through to the usage text
        // and status 2.
        std::string command = argc == 4 ? argv[1] : "";
        if (command == "pack") {
            pack(argv[2], argv[3]);
        } else if (command == "unpack") {
            unpack(argv[2], argv[3]);
        } else {
            fprintf(stderr, "usage: fat_image pack DIR IMAGE | unpack IMAGE DIR\n");
            return 2;
        }
    } catch (const std::exception &e) {
        fprintf(stderr, "fat_image: %s\n", e.what());
        return 1;
    }
    return 0;
}
