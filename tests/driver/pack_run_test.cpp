// SPDX-License-Identifier: MIT
// End-to-end runs of kstpack on generated host trees: the packing rules, the
// runs that have nothing to do, and the runs that stop before the pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "driver_support.h"

namespace {

const char *const STALE_TMP = "left over from an abandoned pack";

struct PackCase {
    const char *label;
    SampleHost host;
    std::vector<std::string> removals;
    std::vector<size_t> kept; // indices into host.fido_records
};

SampleHost with_records(std::vector<SampleFidoRecord> records, std::string trailer = "") {
    SampleHost host = sample_host();
    host.fido_records = std::move(records);
    host.fido_trailer = std::move(trailer);
    return host;
}

std::vector<PackCase> pack_cases() {
    std::vector<PackCase> cases;
    cases.push_back({"mixed sample", sample_host(), sample_removals(), sample_kept()});
    cases.push_back({"no records and no trailer", with_records({}), {}, {}});
    cases.push_back({"every record kept",
                     with_records({{5, "PROGRAMMING"}, {1, "FIDO NETMAIL"}}, "T"),
                     {},
                     {0, 1}});
    cases.push_back({"numbers at and above the conference count",
                     with_records({{6, "SIX"}, {5, "PROGRAMMING"}, {7, "SEVEN"}}),
                     {removed(6, "SIX"), removed(7, "SEVEN")},
                     {1}});
    std::string trailer(5000, '\0');
    for (size_t i = 0; i < trailer.size(); ++i)
        trailer[i] = static_cast<char>(i * 13 + 1);
    cases.push_back(
        {"5000 trailing bytes", with_records({{2, "INTERNATIONAL ECHO"}}, trailer), {}, {0}});
    std::string full_name(241, 'N'); // fills the record: no zero byte
    cases.push_back({"name without its zero byte",
                     with_records({{3, full_name}, {1, "FIDO NETMAIL"}}),
                     {removed(3, full_name)},
                     {1}});
    SampleHost one = with_records({{1, "FIDO NETMAIL"}, {0, "ZERO"}});
    one.conferences[0].fido = true;
    one.highest_conference = 0; // only conference 0 is in use
    cases.push_back({"one conference in use", one, {removed(1, "FIDO NETMAIL")}, {1}});
    return cases;
}

TEST(PackRun, PacksTheFidoFileAsTheTableSays) {
    for (const PackCase &c : pack_cases()) {
        SCOPED_TRACE(c.label);
        HostTree host(c.host);
        RunResult r = run_kstpack(host);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, run_output(c.removals));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), packed_fido(c.host, c.kept));
        EXPECT_FALSE(host.exists("tmp.cfg"));
        EXPECT_FALSE(host.exists("FIDO.$CG"));
        EXPECT_FALSE(host.exists("ENDKST"));
    }
}

TEST(PackRun, ThePackedFileKeepsTheSpellingOfTheEntryItReplaces) {
    // A backup rule or script on the host's side names the file as it is on
    // disk; a packed copy spelt otherwise would escape it.
    for (const char *spelling : {"fido.cfg", "Fido.Cfg"}) {
        SCOPED_TRACE(spelling);
        SampleHost sample = sample_host();
        HostTree host(sample);
        // By way of another name: wine takes a rename that changes only the
        // case for one that changes nothing.
        std::filesystem::rename(host.dir() + "/" + SAMPLE_FIDO_FILE, host.dir() + "/RESPELL");
        std::filesystem::rename(host.dir() + "/RESPELL", host.dir() + "/" + spelling);
        RunResult r = run_kstpack(host);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(host.dir()))
            names.push_back(entry.path().filename().string());
        EXPECT_NE(std::find(names.begin(), names.end(), spelling), names.end());
        EXPECT_EQ(std::find(names.begin(), names.end(), SAMPLE_FIDO_FILE), names.end());
        EXPECT_EQ(read_file(host.dir() + "/" + spelling), packed_fido(sample, sample_kept()));
    }
}

TEST(PackRun, NothingIsDueWithoutFidoOrWithoutTheFile) {
    SampleHost off = sample_host();
    off.fido_enabled = false;
    SampleHost missing = sample_host();
    missing.write_fido_file = false;
    for (const SampleHost &sample : {off, missing}) {
        HostTree host(sample);
        RunResult r = run_kstpack(host);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, run_output());
        // Fido off is the sysop's choice; a missing file is a warning.
        EXPECT_EQ(r.err, sample.write_fido_file ? "" : NO_FIDO_FILE_WARNING);
        EXPECT_FALSE(host.exists("tmp.cfg"));
        if (sample.write_fido_file)
            EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
        else
            EXPECT_FALSE(host.exists(SAMPLE_FIDO_FILE));
    }
}

TEST(PackRun, HighestConference65535TakesTheAllocationFailure) {
    SampleHost sample = sample_host();
    sample.highest_conference = 65535; // num_conferences wraps to 0
    HostTree host(sample);
    RunResult r = run_kstpack(host);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to allocate memory\n");
    EXPECT_EQ(r.err, "kstpack: cannot allocate the conference bitmap for 65536 conferences: "
                     "insufficient memory; fix this first\n");
    EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
    EXPECT_FALSE(host.exists("tmp.cfg"));
}

TEST(PackRun, ACountPastTheRecordsLeavesTheFileAndWhatWasWritten) {
    SampleHost sample =
        with_records({{1, "FIDO NETMAIL"}, {3, "LOCAL CHAT"}, {2, "INTERNATIONAL ECHO"}});
    sample.fido_count = 5;
    for (bool other_drive : {false, true}) {
        SCOPED_TRACE(other_drive ? "through tmp.cfg" : "beside the Fido file");
        HostTree host(sample);
        host.tree.write(std::string(SAMPLE_HOST_DIR) + "/tmp.cfg", STALE_TMP);
        RunResult r = run_kstpack(host, other_drive ? from_other_drive(host)
                                                    : std::map<std::string, std::string>{});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, run_output({removed(3, "LOCAL CHAT")}));
        EXPECT_EQ(
            r.err,
            "kstpack: cannot read C:\\KST\\FIDO.CFG: unexpected end of file; fix this first\n");
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
        EXPECT_FALSE(host.exists("FIDO.$CG"));
        // Through tmp.cfg: the header as read, then the records kept before
        // the shortfall. Beside the Fido file the copy is removed, and an old
        // tmp.cfg is not the pack's.
        std::string written = fido_file_bytes(sample.fido_leading_word, 5,
                                              {sample.fido_records[0], sample.fido_records[2]}, "");
        EXPECT_EQ(host.read("tmp.cfg"), other_drive ? written : STALE_TMP);
    }
}

// Past the whole records of CNAMES.ADD a conference has no net type. One
// that CNAMES.@@@ names and flags may have lost it to a cut file: no pack,
// rather than one that drops its records. Unflagged ones are only warned of.
TEST(PackRun, AShortConferenceAddFileStopsThePackOrIsNamedBeforeRecordsGo) {
    SampleHost flagged = sample_host();
    flagged.add_records = 2; // conferences 2 and 5 are Fido conferences
    SampleHost unflagged = flagged;
    unflagged.conferences[2].fido = false;
    unflagged.conferences[5].fido = false;
    struct {
        const char *label;
        const SampleHost &host;
        int status;
        std::string err, out, fido;
    } cases[] = {
        {"a flagged conference past the end", flagged, 1,
         "kstpack: cannot pack C:\\KST\\FIDO.CFG: C:\\KST\\CNAMES.ADD holds only 2 whole "
         "records, and conference 2 past them is named and net-flagged in CNAMES.@@@, so its "
         "Fido record would be dropped (restore CNAMES.ADD); fix this first\n",
         run_output({}), fido_file_bytes(flagged)},
        {"only unflagged ones past the end", unflagged, 0,
         "kstpack: warning: C:\\KST\\CNAMES.ADD holds 2 whole records for 6 conferences; "
         "conferences 2 to 5 read as not Fido and their records will be dropped\n",
         run_output({removed(3, "LOCAL CHAT"), removed(2, "INTERNATIONAL ECHO"),
                     removed(1, "FIDO NETMAIL"), removed(4, "OLD ECHO"), removed(5, "PROGRAMMING"),
                     removed(9, "GONE CONFERENCE"), removed(-1, "STRAY")}),
         packed_fido(unflagged, {0})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        HostTree host(c.host);
        RunResult r = run_kstpack(host);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), c.fido);
        EXPECT_FALSE(host.exists("tmp.cfg"));
    }
}

} // namespace

// A critical error answered Fail on the write of the copy: its line names it
// by its code, a write-protected disk or a drive not ready is no cause to
// run again later and is tried once, SHARE's general failure (or one whose
// code nobody saw) is retried as the policy retries 83.
TEST(PackRun, ACriticalErrorIsNamedByItsCodeAndRetriedOnlyWhenItMayPass) {
    struct {
        const char *fail;
        const char *reason;
        size_t tries;
    } cases[] = {
        {"write:1:crit0:99", "write protected (critical error); fix this first", 1},
        {"write:1:crit2:99", "drive not ready (critical error); fix this first", 1},
        {"write:1:crit12:99", "general failure (critical error); run again later", 16},
        {"write:1:83:99", "critical error; run again later", 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fail);
        SampleHost sample = sample_host();
        HostTree host(sample);
        std::string log = host.tree.at("fail.log");
        RunResult r = run_kstpack(host, {{"KSTPACK_FAIL", c.fail}, {"KSTPACK_FAIL_LOG", log}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  std::string("kstpack: cannot write C:\\KST\\FIDO.$CG: ") + c.reason + "\n");
        std::string injected = host.tree.read("fail.log");
        EXPECT_EQ(static_cast<size_t>(std::count(injected.begin(), injected.end(), '\n')), c.tries);
        EXPECT_EQ(host.read(SAMPLE_FIDO_FILE), fido_file_bytes(sample));
    }
}
