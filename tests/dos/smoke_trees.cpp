// SPDX-License-Identifier: MIT
// smoke_trees DIR: writes the host trees of the DOS smoke suite, one drive
// root per case under DIR (DIR/<case>/KST/...; DIR/<case>/D is drive D: where
// a case has one), and DIR/cases.txt listing
// each case as "name kind machine": how it runs and what it is after (pack:
// records are dropped; nopack: the Fido file stays as it is; console: a pack
// whose output is not redirected; path: run from C:\ with KESTRAN.DAT found
// through PATH; readonly: the Fido file on D: is read-only and must stay as
// it is; fatal), the DOSBox machine it runs on, and the conventional
// memory it leaves the program (all; recent: room for the cache of recent
// records only; none: room for no cache). A host-side program: it runs on
// Linux beside the suite, so the standard library is fine here.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "sample_tree.h"

namespace {

// Names that the pack keeps and drops, numbers in and out of range, repeats.
SampleHost many_conferences(int count, bool cache, uint32_t seed) {
    SampleHost host;
    host.cache_conferences = cache;
    uint32_t state = seed;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    };
    for (int i = 0; i < count; ++i) {
        std::string name = i % 17 == 5 ? "" : "CONFERENCE " + std::to_string(i);
        if (i % 7 == 3) name += " WITH A NAME THAT GOES ON INTO THE ADD FILE";
        host.conferences.push_back({name.substr(0, 60), next() % 3 != 0});
    }
    for (int i = 0; i < count + count / 2; ++i) {
        uint16_t number = static_cast<uint16_t>(next() % (count + 20));
        host.fido_records.push_back({number, "ECHO " + std::to_string(number)});
    }
    host.fido_trailer = std::string("\x1A\x00\x01TRAILER", 10);
    return host;
}

// Names another Fido path on line 246 of the case's KESTRAN.DAT.
void set_fido_path(const std::filesystem::path &drive_c, const std::string &fido_path) {
    std::filesystem::path dat = drive_c / SAMPLE_HOST_DIR / "KESTRAN.DAT";
    std::ifstream in(dat, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::string from = std::string(SAMPLE_FIDO_PATH) + "\r\n";
    size_t at = bytes.find(from);
    if (at == std::string::npos) throw std::runtime_error("no Fido path in KESTRAN.DAT");
    bytes.replace(at, from.size(), fido_path + "\r\n");
    std::ofstream(dat, std::ios::binary) << bytes;
}

// Moves the case's Fido file onto drive D: (the case's directory D), so that
// the packed copy made on C: must be copied across drives rather than renamed.
void move_fido_file_to_drive_d(const std::filesystem::path &drive_c) {
    std::filesystem::path host_dir = drive_c / SAMPLE_HOST_DIR;
    set_fido_path(drive_c, "D:\\FIDO.CFG");
    std::filesystem::create_directories(drive_c / "D");
    std::filesystem::rename(host_dir / SAMPLE_FIDO_FILE, drive_c / "D" / SAMPLE_FIDO_FILE);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: smoke_trees DIR\n");
        return 2;
    }
    try {
        std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        std::ofstream cases(dir / "cases.txt");
        auto add = [&](const char *name, const SampleHost &host, const char *what,
                       const char *machine = "svga_s3", const char *memory = "all") {
            write_sample_host((dir / name).string(), host);
            cases << name << ' ' << what << ' ' << machine << ' ' << memory << '\n';
        };

        add("sample", sample_host(), "pack");
        add("console", sample_host(), "console");
        add("onpath", sample_host(), "path"); // run from C:\ with PATH=C:\KST
        add("otherdrive", sample_host(), "pack");
        move_fido_file_to_drive_d(dir / "otherdrive");
        // A read-only Fido file, on D: so that the suite can give it to DOSBox
        // on a FAT image, where its attribute shows.
        add("readonly", sample_host(), "readonly");
        move_fido_file_to_drive_d(dir / "readonly");
        std::filesystem::permissions(dir / "readonly" / "D" / SAMPLE_FIDO_FILE,
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
        SampleHost host = sample_host();
        host.fido_enabled = false;
        add("nofido", host, "nopack");
        // What an interrupted pack leaves: the packed copy alone (recovered,
        // then packed), or an unfinished copy beside the Fido file (deleted)
        // with a stale tmp.cfg (made anew).
        add("recover", sample_host(), "pack");
        std::filesystem::path kst = dir / "recover" / SAMPLE_HOST_DIR;
        std::filesystem::rename(kst / SAMPLE_FIDO_FILE, kst / "FIDO.$CG");
        add("unfinished", sample_host(), "pack");
        kst = dir / "unfinished" / SAMPLE_HOST_DIR;
        std::ofstream(kst / "FIDO.$CG", std::ios::binary) << "HALF A COPY";
        std::ofstream(kst / "TMP.CFG", std::ios::binary) << std::string(5000, 'x');
        host = sample_host();
        host.write_fido_file = false;
        add("nofile", host, "nopack");
        // A Fido path on a drive that does not exist (mounted nowhere, mapped
        // by no KSTPACK_DRIVE_Q).
        add("nodrive", sample_host(), "nopack");
        set_fido_path(dir / "nodrive", "Q:\\KST\\FIDO.CFG");
        // Paths as DOS reads them: no drive (the current one), ".." at the
        // root, '/', an extension cut to three characters. (DOSBox keeps a
        // name's trailing dots, which DOS drops, so none is tried here.)
        add("pathform", sample_host(), "pack");
        set_fido_path(dir / "pathform", "\\KST\\..\\..\\KST/FIDO.CFGX");
        // A Fido path that reads as the packed copy's name is refused.
        add("copyname", sample_host(), "nopack");
        set_fido_path(dir / "copyname", "C:/KST/FIDO.$$G.");
        std::filesystem::rename(dir / "copyname" / SAMPLE_HOST_DIR / SAMPLE_FIDO_FILE,
                                dir / "copyname" / SAMPLE_HOST_DIR / "FIDO.$$G");
        // A Fido path that names the host's own files by another spelling
        // is refused before anything is opened for writing.
        add("hostdat", sample_host(), "nopack");
        set_fido_path(dir / "hostdat", "c:/kst/../kst/kestran.dat");
        add("hostadd", sample_host(), "nopack");
        set_fido_path(dir / "hostadd", "\\kst\\CNAMES.ADDX");
        add("cached", many_conferences(300, true, 7), "pack");
        add("large", many_conferences(2500, false, 11), "pack");
        add("largec", many_conferences(2500, true, 13), "pack");
        // 80 conferences fit the whole-store cache; with less conventional
        // memory left the store falls back to its cache of recent records,
        // then to none.
        // The largest conference count: an 8 KiB bitmap in the near heap
        // beside the file buffers, with few records stored.
        host = many_conferences(40, false, 19);
        host.highest_conference = 65534;
        add("maxconf", host, "pack");
        add("fewcached", many_conferences(80, true, 17), "pack");
        add("fewlow", many_conferences(80, true, 17), "pack", "svga_s3", "recent");
        add("fewnone", many_conferences(80, true, 17), "pack", "svga_s3", "none");

        // The fatal message on a VGA, an EGA, a CGA (with its retrace wait) and on
        // a monochrome adapter (the screen at B000h).
        for (const char *machine : {"svga_s3", "ega", "cga", "hercules"}) {
            std::string name = std::string("nodat-") + machine;
            add(name.c_str(), sample_host(), "fatal", machine);
            std::filesystem::remove(dir / name / SAMPLE_HOST_DIR / "KESTRAN.DAT");
        }
        // A missing conference file is fatal however the store opens it, and
        // is never made: cached (a read-only open), uncached and with Fido on
        // (read-write opens).
        struct {
            const char *mode;
            bool cache, fido;
        } modes[] = {{"cached", true, false}, {"uncached", false, false}, {"fido", true, true}};
        for (const auto &m : modes) {
            for (const char *file : {"CNAMES.@@@", "CNAMES.ADD"}) {
                host = sample_host();
                host.cache_conferences = m.cache;
                host.fido_enabled = m.fido;
                std::string name = std::string(file[7] == '@' ? "nomain-" : "noadd-") + m.mode;
                add(name.c_str(), host, "fatal");
                std::filesystem::remove(dir / name / SAMPLE_HOST_DIR / file);
            }
        }
        // Cut before a Fido conference: the pack is refused, nothing changes.
        add("cutadd", sample_host(), "nopack");
        std::filesystem::resize_file(dir / "cutadd" / SAMPLE_HOST_DIR / "CNAMES.ADD", 512);
    } catch (const std::exception &e) {
        fprintf(stderr, "smoke_trees: %s\n", e.what());
        return 1;
    }
    return 0;
}
