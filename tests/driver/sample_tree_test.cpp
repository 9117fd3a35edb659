// SPDX-License-Identifier: MIT
// The sample host's KESTRAN.DAT: 323 CR LF lines with the values the program
// reads on their own lines.
#include <gtest/gtest.h>

#include "sample_tree.h"

TEST(SampleTree, KestranDatCarriesTheValuesOnTheirLines) {
    SampleHost host = sample_host();
    host.cache_conferences = true;
    host.highest_conference = 41;
    std::string text = kestran_dat_bytes(host);
    std::vector<std::string> lines{""}; // lines[n] is line n
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 324u);
    EXPECT_EQ(lines[1], "15.0");
    EXPECT_EQ(lines[31], "C:\\KST\\CNAMES");
    EXPECT_EQ(lines[108], "41");
    EXPECT_EQ(lines[163], "-1");
    EXPECT_EQ(lines[245], "-1");
    EXPECT_EQ(lines[246], "C:\\KST\\FIDO.CFG");
    host.fido_enabled = false;
    host.cache_conferences = false;
    EXPECT_EQ(kestran_dat_bytes(host).find("\r\n-1\r\n"), std::string::npos);
}
