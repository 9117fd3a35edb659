// SPDX-License-Identifier: MIT
// The line reader: line ends, pieces of long lines, Ctrl-Z, refills in the
// middle of a line end, and the line that exactly fills its room.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "filelayer/buf_file.h"
#include "filelayer/layer_fixture.h"
#include "filelayer/line_read.h"
#include "platform/seams.h"

namespace {

struct Line {
    int result;
    std::string text;
    bool operator==(const Line &other) const = default;
};

std::ostream &operator<<(std::ostream &out, const Line &line) {
    std::string shown = line.text.size() > 40 ? line.text.substr(0, 20) + "...(" +
                                                    std::to_string(line.text.size()) + ")"
                                              : line.text;
    return out << "{" << line.result << ", \"" << shown << "\"}";
}

class LineReader : public FileLayerTest {
  protected:
    void TearDown() override {
        buf_close(&file);
        FileLayerTest::TearDown();
    }
    void open(const std::string &content, uint16_t buffer_size) {
        tree.write("TEXT.DAT", content);
        ASSERT_EQ(buf_open("TEXT.DAT", BF_READ | BF_DENY_WRITE, &file), 0);
        if (buffer_size != file.size) {
            ASSERT_EQ(buf_set_size(&file, buffer_size), 0);
            ASSERT_EQ(file.size, buffer_size);
        }
    }
    // One call; the destination is poisoned beyond the room to catch overruns.
    Line next(uint16_t room) {
        std::vector<char> out(room + 16u, '\xEE');
        int16_t result = buf_read_line(out.data(), room, &file);
        for (size_t i = room; i < out.size(); ++i)
            EXPECT_EQ(out[i], '\xEE') << "written beyond the room at " << i;
        if (result == -1) return {-1, ""};
        return {result, std::string(out.data())};
    }
    // Every line up to the first -1, and one more call to see it stays -1.
    std::vector<Line> all(uint16_t room) {
        std::vector<Line> lines;
        for (int guard = 0; guard < 1000; ++guard) {
            Line line = next(room);
            if (line.result == -1) break;
            lines.push_back(line);
        }
        EXPECT_EQ(next(room).result, -1);
        return lines;
    }

    BufFile file = {};
};

TEST_F(LineReader, ReadsTheTableOfInputs) {
    const std::string x2047(2047, 'x');
    const std::string y953(953, 'y');
    const std::string a15(15, 'a');
    const std::string b13(13, 'b');
    struct Case {
        const char *why;
        std::string content;
        uint16_t buffer;
        uint16_t room;
        std::vector<Line> lines;
        size_t offset; // logical offset at the end
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n", 2048, 2048, {{0, "one"}, {0, "two"}}, 10},
        {"bare CR", "one\rtwo\r", 2048, 2048, {{0, "one"}, {0, "two"}}, 8},
        {"CR LF LF: the extra LF starts the next call and is skipped",
         "one\r\n\ntwo\r\n",
         2048,
         2048,
         {{0, "one"}, {0, "two"}},
         11},
        {"empty lines", "\r\n\r\nthree\r\n", 2048, 2048, {{0, ""}, {0, ""}, {0, "three"}}, 11},
        {"LF inside a line is data",
         "o\nne\r\ntwo\r\n",
         2048,
         2048,
         {{0, "o\nne"}, {0, "two"}},
         11},
        {"CR LF split across a refill",
         a15 + "\r\nnext\r\n",
         16,
         2048,
         {{0, a15}, {0, "next"}},
         23},
        {"CR at a refill boundary without LF",
         a15 + "\rnext\r",
         16,
         2048,
         {{0, a15}, {0, "next"}},
         21},
        {"a line across several refills",
         std::string(40, 'c') + "\r\nd\r\n",
         16,
         2048,
         {{0, std::string(40, 'c')}, {0, "d"}},
         45},
        {"3000-byte line in a 2048-byte room",
         x2047 + y953 + "\r\nnext\r\n",
         2048,
         2048,
         {{1, x2047}, {0, y953}, {0, "next"}},
         3008},
        {"a line of exactly room - 1 in the buffer",
         "1234567\r\nab\r\n",
         2048,
         8,
         {{0, "1234567"}, {0, "ab"}},
         13},
        {"a line one longer than the room",
         "12345678\r\n",
         2048,
         8,
         {{1, "1234567"}, {0, "8"}},
         10},
        {"Ctrl-Z mid-file ends the data",
         "one\r\ntw\x1Ao\r\nthree\r\n",
         2048,
         2048,
         {{0, "one"}, {1, "tw"}},
         7},
        {"Ctrl-Z right after a line", "one\r\n\x1Atwo\r\n", 2048, 2048, {{0, "one"}}, 5},
        {"no final CR", "one\r\ntwo", 2048, 2048, {{0, "one"}, {1, "two"}}, 8},
        {"no final CR, the data ending at a buffer boundary",
         "a\r\n" + b13,
         16,
         2048,
         {{0, "a"}, {1, b13}},
         16},
        {"empty file", "", 2048, 2048, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        open(c.content, c.buffer);
        EXPECT_EQ(all(c.room), c.lines);
        EXPECT_EQ(file.offset, static_cast<int32_t>(c.offset));
        buf_close(&file);
    }
}

// A line of exactly room - 1 characters whose CR comes only with the next
// refill is still one whole line. Each line of 2047 characters here starts at
// offset 1, so its last character is the last byte of a 2048-byte buffer; with
// smaller buffers the line first fills several and then meets the same end.
TEST_F(LineReader, LineFillingTheRoomAtTheRefillBoundaryIsWhole) {
    const std::string x2047(2047, 'x');
    struct Case {
        const char *why;
        std::string content;
        std::vector<Line> lines;
    } cases[] = {
        {"after an empty line", "\r" + x2047 + "\r\nnext\r\n", {{0, ""}, {0, x2047}, {0, "next"}}},
        {"after a leading LF", "\n" + x2047 + "\r\nnext\r\n", {{0, x2047}, {0, "next"}}},
        {"bare CR", "\r" + x2047 + "\rnext\r", {{0, ""}, {0, x2047}, {0, "next"}}},
        {"CR the only byte of the refill", "\r" + x2047 + "\r", {{0, ""}, {0, x2047}}},
        {"the line goes on", "\r" + x2047 + "yz\r\n", {{0, ""}, {1, x2047}, {0, "yz"}}},
        {"an LF follows", "\r" + x2047 + "\nyz\r\n", {{0, ""}, {1, x2047}, {0, "yz"}}},
        {"the data ends there", "\r" + x2047, {{0, ""}, {1, x2047}}},
        {"Ctrl-Z follows", "\r" + x2047 + "\x1A\r\n", {{0, ""}, {1, x2047}}},
    };
    for (uint16_t buffer : std::initializer_list<uint16_t>{2048, 1024, 16}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.why << ", buffer " << buffer);
            open(c.content, buffer);
            EXPECT_EQ(all(2048), c.lines);
            EXPECT_EQ(file.offset, static_cast<int32_t>(c.content.find('\x1A') == std::string::npos
                                                            ? c.content.size()
                                                            : c.content.find('\x1A')));
            buf_close(&file);
        }
    }
}

TEST_F(LineReader, RefillsAreWholeBuffers) {
    std::string content;
    for (int i = 0; i < 323; ++i)
        content += "value " + std::to_string(i) + "\r\n";
    open(content, 2048);
    for (int i = 0; i < 323; ++i)
        ASSERT_EQ(next(2048), (Line{0, "value " + std::to_string(i)}));
    EXPECT_EQ(next(2048).result, -1);
    EXPECT_EQ(platform_calls(SVC_READ), (content.size() + 2047) / 2048);
}

TEST_F(LineReader, BlockReadAfterCtrlZGoesOnFromTheMark) {
    open("one\r\ntwo\x1Arest\r\n", 2048);
    EXPECT_EQ(next(2048), (Line{0, "one"}));
    EXPECT_EQ(next(2048), (Line{1, "two"}));
    EXPECT_EQ(next(2048).result, -1);
    EXPECT_EQ(file.offset, 8);
    // A seek clears the end mark; block reads pass the Ctrl-Z through.
    EXPECT_EQ(buf_seek(&file, 0, 1), 8);
    char buffer[32] = {};
    EXPECT_EQ(buf_read(buffer, sizeof buffer, &file), 7);
    EXPECT_EQ(std::string(buffer, 7), "\x1Arest\r\n");
}

TEST_F(LineReader, FailuresAndSmallRooms) {
    open("one\r\n" + std::string(3000, 'z') + "\r\n", 2048);
    EXPECT_EQ(next(2048), (Line{0, "one"}));
    // A refill that fails is -1 although part of the line was stored.
    platform_fail_call(SVC_READ, 1, 30 /* read fault */);
    EXPECT_EQ(next(2048).result, -1);
    EXPECT_EQ(FileError.code, 30);

    // The smallest room takes one character at a time.
    buf_rewind(&file);
    EXPECT_EQ(next(2), (Line{1, "o"}));
    EXPECT_EQ(next(2), (Line{1, "n"}));
    EXPECT_EQ(next(2), (Line{0, "e"}));
    // A room without space for a character reads nothing and writes no byte
    // beyond it.
    EXPECT_EQ(next(1), (Line{-1, ""}));
    EXPECT_EQ(next(0).result, -1);
    EXPECT_EQ(file.offset, 5);
}

TEST_F(LineReader, WrittenBytesAreFlushedBeforeReading) {
    tree.write("TEXT.DAT", "old line\r\nsecond\r\n");
    ASSERT_EQ(buf_open("TEXT.DAT", BF_READWRITE, &file), 0);
    ASSERT_EQ(buf_write("new", 3, &file), 0);
    EXPECT_EQ(next(2048), (Line{0, " line"}));
    EXPECT_EQ(file.last_op, BUF_OP_READ);
    buf_rewind(&file);
    EXPECT_EQ(next(2048), (Line{0, "new line"}));
    EXPECT_EQ(next(2048), (Line{0, "second"}));
}

} // namespace
