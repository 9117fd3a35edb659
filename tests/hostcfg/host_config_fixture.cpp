// SPDX-License-Identifier: MIT
// The fixture of the file-based host configuration tests.
#include "host_config_fixture.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "filelayer/buf_file.h"
#include "hostcfg/cfg_read.h"
#include "hostcfg/host_config.h"
#include "hostcfg/host_config_table.h"
#include "platform/seams.h"
#include "support/host_calls.h"

// Builds the text of a complete configuration file and gives each test freshly reset globals to
// load it into. sample_lines makes one line per table row, join_lines turns the lines into bytes,
// and write_config puts them in the test's temporary directory. SetUp saves PATH and TearDown
// restores it, so a test may change it freely.
std::vector<std::string> sample_lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < CFG_LINE_COUNT; ++i) {
        CfgLine row = cfg_line(i);
        int n = i + 1;
        switch (row.kind) {
        case CFG_FLAG:
            lines.push_back(n % 2 ? "-1" : "0");
            break;
        case CFG_INT8:
        case CFG_INT16:
        case CFG_INT32:
        case CFG_CHOICE:
            lines.push_back(std::to_string(n));
            break;
        default:
            // Appended, not "L" + ...: g++ 12 at -O3 takes a literal put
            // before a temporary string for an overlapping copy (-Wrestrict).
            lines.push_back(std::string("L").append(std::to_string(n)));
            break;
        }
    }
    lines[0] = "KESTRAN Version 15.0";
    lines[52 - 1] = "COM3";
    lines[159 - 1] = "2E8";
    return lines;
}

std::string join_lines(const std::vector<std::string> &lines, const std::string &ending) {
    std::string out;
    for (const std::string &line : lines)
        out += line + ending;
    return out;
}

std::string dos_form(const std::string &linux_path) {
    std::string out = linux_path;
    for (char &c : out)
        if (c == '/') c = '\\';
    return out;
}

void set_file_day(const std::string &path, int year, int month, int day) {
    struct tm local = {};
    // tm counts years from 1900 and months from 0, so November 1994 becomes 94 and 10.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // Noon stays clear of midnight on either side, and the -1 below lets mktime work out daylight
    // saving time.
    local.tm_hour = 12;
    local.tm_isdst = -1;
    ASSERT_TRUE(set_file_time(path, mktime(&local)));
}

void HostConfigFileTest::SetUp() {
    const char *path = getenv("PATH");
    // An unset PATH differs from an empty one, so the flag records which to restore; the text is
    // copied because getenv's pointer may not survive the change.
    had_path_ = path != nullptr;
    if (path) saved_path_ = path;
    unset_variable("PATH");

    host_config_path = "KESTRAN.DAT";
    memset(host_config_found_path, 0, sizeof host_config_found_path);
    memset(&host_config, 0x5A, sizeof host_config); // the load must clear it
    memset(&host_config_file, 0, sizeof host_config_file);
}

void HostConfigFileTest::TearDown() {
    if (buf_is_open(&host_config_file)) buf_close(&host_config_file);
    if (had_path_)
        set_variable("PATH", saved_path_);
    else
        unset_variable("PATH");
    unset_variable("KSTPACK_DRIVE_D");
}

void HostConfigFileTest::write_config(const std::string &bytes) const {
    tree.write("KESTRAN.DAT", bytes);
}

void HostConfigFileTest::set_path(const char *value) {
    if (value)
        set_variable("PATH", value);
    else
        unset_variable("PATH");
}
