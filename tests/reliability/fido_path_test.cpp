// SPDX-License-Identifier: MIT
// Fido paths in KESTRAN.DAT that meet the names the pack itself uses, or
// name no file: the Fido file is never taken for the program's own copy or
// output, and a run that does not pack says so or had nothing to pack.
#include <gtest/gtest.h>

#include "reliability_support.h"

namespace {

struct PathCase {
    const char *fido_path; // as KESTRAN.DAT gives it
    const char *stored_as; // the Fido file's name in C:\KST, or "" for none
    int status;
    const char *stderr_line;  // "" for none
    bool via_tmp_cfg = false; // run from another drive (see through_tmp_cfg)
};

#define SIDE_FORM                                                                                  \
    "an extension beginning with $ or ~ is kept for the packed copy and the previous file of a "   \
    "Fido file; fix this first\n"

const PathCase CASES[] = {
    // Names of the form of a Fido file's packed copy or previous file: its
    // own (FIDO.$$G's copy is FIDO.$$G), another's (FIDO.CFG's), or the
    // name an earlier version gave every copy.
    {"C:\\KST\\FIDO.$$G", "FIDO.$$G", 1, "kstpack: cannot pack C:\\KST\\FIDO.$$G: " SIDE_FORM},
    {"c:\\kst\\fido.$cg", "FIDO.$CG", 1, "kstpack: cannot pack c:\\kst\\fido.$cg: " SIDE_FORM},
    {"FIDO.~CG", "FIDO.~CG", 1, "kstpack: cannot pack FIDO.~CG: " SIDE_FORM},
    // A dot after the extension names no file, as MS-DOS 4.00 reads it:
    // nothing is due, and FIDO.CFG is left as it is.
    {"C:\\KST\\KSTPACK.$$$.", "", 0,
     "kstpack: warning: no Fido file at C:\\KST\\KSTPACK.$$$. (line 246 of KESTRAN.DAT), so "
     "nothing was packed; check the path and the drive it lies on\n"},
    // The pack's own output, in the current directory: from another drive
    // its create meets the open input; on the Fido file's drive the pack
    // writes no tmp.cfg, and the file of that name is packed as any other.
    {"C:\\KST\\TMP.CFG", "TMP.CFG", 1,
     "kstpack: cannot create tmp.cfg: sharing violation; run again later\n", true},
    {"TMP.CFG", "TMP.CFG", 0, ""},
    // A conference file: refused before the store opens it.
    {"C:\\KST\\CNAMES.@@@", "", 1,
     "kstpack: cannot pack C:\\KST\\CNAMES.@@@: line 246 of KESTRAN.DAT names C:\\KST\\CNAMES.@@@, "
     "a conference file (line 31); fix this first\n"},
    {"C:\\KST", "", 1, "kstpack: cannot open C:\\KST: access denied; fix this first\n"},
    // Nothing at the path: status 0, but a warning, since such a host
    // never packs again and cron mails only what stderr holds; what is
    // wrong with the line when it cannot name a DOS file at all.
    {"C:\\KST\\", "", 0,
     "kstpack: warning: no Fido file at C:\\KST\\ (line 246 of KESTRAN.DAT), so nothing was "
     "packed; check the path and the drive it lies on\n"},
    {"C:\\NOWHERE\\FIDO.CFG", "", 0,
     "kstpack: warning: no Fido file at C:\\NOWHERE\\FIDO.CFG (line 246 of KESTRAN.DAT), so "
     "nothing was packed; check the path and the drive it lies on\n"},
    {"C:\\KST\\FI\x1b"
     "DO.CFG",
     "", 0,
     "kstpack: warning: line 246 of KESTRAN.DAT (C:\\KST\\FI^[DO.CFG) holds a control "
     "character at column 10, so it names no DOS file and nothing was packed; correct the "
     "path\n"},
    {"C:\\KST\\FIDO.CFG\n", "", 0,
     "kstpack: warning: line 246 of KESTRAN.DAT (C:\\KST\\FIDO.CFG^J) holds a line feed "
     "without a carriage return, so it names no DOS file and nothing was packed; save the file "
     "with CR LF line ends\n"},
    {"C:\\KST\\ARCHIVE\\OLD\\HOSTS\\NODE1\\FIDO.CFG", "", 0,
     "kstpack: warning: line 246 of KESTRAN.DAT is 39 characters long, the host reads only the "
     "first 32 (C:\\KST\\ARCHIVE\\OLD\\HOSTS\\NODE1\\F), and no Fido file is there, so "
     "nothing was packed; give the Fido file a shorter path\n"},
};

std::string with_fido_path(std::string dat, const std::string &path) {
    const std::string sample = SAMPLE_FIDO_PATH;
    size_t at = dat.find("\r\n" + sample + "\r\n");
    if (at == std::string::npos) throw std::runtime_error("no Fido path line");
    return dat.replace(at + 2, sample.size(), path);
}

TEST(FidoPath, NamesThePackUsesOrNoFileAtAll) {
    std::vector<std::string> outcomes = run_parallel(std::size(CASES), [](size_t i) {
        const PathCase &c = CASES[i];
        ShapedTree tree(c.via_tmp_cfg ? through_tmp_cfg(sample_shape()) : sample_shape());
        std::string kst = tree.dir() + "/";
        std::string fido = read_file(kst + SAMPLE_FIDO_FILE);
        write_file(kst + "KESTRAN.DAT",
                   with_fido_path(read_file(kst + "KESTRAN.DAT"), c.fido_path));
        if (*c.stored_as) {
            std::remove((kst + SAMPLE_FIDO_FILE).c_str());
            write_file(kst + c.stored_as, fido);
        }
        std::string main_file = read_file(kst + "CNAMES.@@@");
        std::string add_file = read_file(kst + "CNAMES.ADD");
        RunResult run = run_kstpack_on(tree);
        std::string faults;
        if (read_file(kst + "CNAMES.@@@") != main_file || read_file(kst + "CNAMES.ADD") != add_file)
            faults += "conference files changed; ";
        if (run.status != c.status) faults += "status " + std::to_string(run.status) + "; ";
        if (run.err != c.stderr_line) faults += "stderr " + printable(run.err) + "; ";
        // A pack that ran leaves the file packed, and only then.
        std::string left = c.status == 0 ? tree.packed_fido() : fido;
        if (*c.stored_as && read_file(kst + c.stored_as) != left)
            faults += c.status == 0 ? "Fido file not packed; " : "Fido file changed; ";
        if (!*c.stored_as && read_file(kst + SAMPLE_FIDO_FILE) != fido)
            faults += "unrelated FIDO.CFG changed; ";
        return faults.empty() ? "" : std::string(c.fido_path) + ": " + faults;
    });
    for (const std::string &outcome : outcomes)
        if (!outcome.empty()) ADD_FAILURE() << outcome;
}

} // namespace
