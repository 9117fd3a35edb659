// SPDX-License-Identifier: MIT
// Damaged conference files, night after night: a file that is missing, empty,
// cut short or hard-linked, under each of the store's three ways of opening
// them. A run that cannot trust what it read leaves the tree as it found it
// (but for ENDKST after a fatal exit), never makes a conference file, and so
// the second night answers as the first did.
#include <gtest/gtest.h>

#include <filesystem>

#include "reliability_support.h"
#include "support/host_calls.h"

namespace fs = std::filesystem;

namespace {

const char *const OPEN_MAIN = "Unable to open CNAMES.@@@ file";
const char *const OPEN_ADD = "Unable to open CNAMES.ADD file";

// How the store opens the files, by the host's settings.
struct StoreMode {
    const char *label;
    bool cache, fido;
};
const StoreMode MODES[] = {{"cached (read-only open)", true, false},
                           {"uncached (read-write open)", false, false},
                           {"Fido on (read-write open)", true, true}};

struct Damage {
    const char *label;
    void (*apply)(const std::string &kst, const std::string &elsewhere);
    int fido_status;     // the status with Fido on; with it off, 0 unless fatal
    const char *message; // the fatal message, or what stderr must hold
    bool packs = false;  // with Fido on the Fido file is packed
    SampleHost host = sample_host();
};

void remove_main(const std::string &kst, const std::string &) {
    fs::remove(kst + "/CNAMES.@@@");
}
void remove_add(const std::string &kst, const std::string &) {
    fs::remove(kst + "/CNAMES.ADD");
}
void remove_both(const std::string &kst, const std::string &other) {
    remove_main(kst, other);
    remove_add(kst, other);
}
void empty_add(const std::string &kst, const std::string &) {
    fs::resize_file(kst + "/CNAMES.ADD", 0);
}
void cut_add(const std::string &kst, const std::string &) {
    fs::resize_file(kst + "/CNAMES.ADD", 512); // conferences 2 to 5 lose theirs
}
void link_add(const std::string &kst, const std::string &elsewhere) {
    // What a snapshot backup (cp -al) leaves: the file has a second name.
    ASSERT_TRUE(make_hard_link(kst + "/CNAMES.ADD", elsewhere + "/CNAMES.ADD"));
}

std::vector<Damage> damages(void) {
    std::vector<Damage> rows = {
        {"CNAMES.@@@ missing", remove_main, 99, OPEN_MAIN},
        {"CNAMES.ADD missing", remove_add, 99, OPEN_ADD},
        {"both missing", remove_both, 99, OPEN_MAIN},
        {"CNAMES.ADD empty", empty_add, 1,
         "holds only 0 whole records, and conference 1 past them"},
        {"CNAMES.ADD cut before a Fido conference", cut_add, 1,
         "holds only 2 whole records, and conference 2 past them"},
        {"CNAMES.ADD hard-linked", link_add, 0, "", true},
    };
    // Cut before conferences that the host's main file does not flag: the
    // pack goes on, with the warning.
    Damage unflagged{"CNAMES.ADD cut before unflagged conferences", cut_add, 0,
                     "kstpack: warning: ", true};
    unflagged.host.conferences[2].fido = false;
    unflagged.host.conferences[5].fido = false;
    rows.push_back(unflagged);
    return rows;
}

// Every regular file below root, by path ('/' between its names), with its
// bytes and mode: what a run may not change.
std::map<std::string, std::string> files_below(const std::string &root) {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        auto mode = static_cast<unsigned>(entry.symlink_status().permissions());
        files[fs::path(entry.path().string().substr(root.size())).generic_string()] =
            std::to_string(mode) + " " + std::to_string(fs::hard_link_count(entry.path())) + " " +
            read_file(entry.path().string());
    }
    return files;
}

std::string check_row(const Damage &d, const StoreMode &m) {
    SampleHost host = d.host;
    host.cache_conferences = m.cache;
    host.fido_enabled = m.fido;
    TempTree drive, elsewhere;
    write_sample_host(drive.path(), host);
    std::string kst = drive.at(SAMPLE_HOST_DIR);
    d.apply(kst, elsewhere.path());
    const auto before = files_below(drive.path());
    const std::string fido = fido_file_bytes(host);
    const std::string packed = expected_packed(host);
    int status = d.fido_status == 99 || m.fido ? d.fido_status : 0;

    std::string faults;
    for (int night = 1; night <= 2; ++night) {
        std::string tag = "night " + std::to_string(night) + ": ";
        RunResult run = run_kstpack_at(kst, drive.path());
        if (run.status != status)
            faults +=
                tag + "status " + std::to_string(run.status) + " " + printable(run.err) + "; ";
        if (m.fido && !std::string(d.message).empty() &&
            run.err.find(d.message) == std::string::npos)
            faults += tag + "stderr " + printable(run.err) + "; ";
        auto now = files_below(drive.path());
        bool fatal = status == 99;
        if (fatal != (now.count("/KST/ENDKST") == 1)) faults += tag + "ENDKST wrong; ";
        if (fatal && read_file(kst + "/ENDKST").find(d.message) == std::string::npos)
            faults += tag + "ENDKST " + printable(read_file(kst + "/ENDKST")) + "; ";
        now.erase("/KST/ENDKST");
        std::string want = m.fido && d.packs ? packed : fido;
        if (read_file(kst + "/" + SAMPLE_FIDO_FILE) != want) faults += tag + "Fido file wrong; ";
        // Nothing else made, changed or removed: the conference files least.
        auto expected = before;
        expected.erase("/KST/FIDO.CFG");
        now.erase("/KST/FIDO.CFG");
        if (now != expected) {
            for (const auto &[name, what] : now)
                if (!expected.count(name) || expected[name] != what)
                    faults += tag + name + " new or changed; ";
            for (const auto &[name, what] : expected)
                if (!now.count(name)) faults += tag + name + " gone; ";
        }
    }
    return faults;
}

TEST(ConferenceDamage, TwoNightsOnEachDamagedTreeInEachMode) {
    std::vector<std::pair<Damage, StoreMode>> rows;
    for (const Damage &d : damages())
        for (const StoreMode &m : MODES)
            rows.push_back({d, m});
    // Fatal runs each wait out their pause: side by side they cost one.
    std::vector<std::string> faults = run_parallel(
        rows.size(), [&](size_t i) { return check_row(rows[i].first, rows[i].second); });
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(faults[i], "") << rows[i].first.label << ", " << rows[i].second.label;
}

} // namespace
