// SPDX-License-Identifier: MIT
// The buffered file: the logical offset through reads, writes and seeks, the
// direction changes, the buffer sizes the heap allows, and whole-buffer I/O.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

#include "filelayer/buf_file.h"
#include "filelayer/file_ops.h"
#include "filelayer/layer_fixture.h"
#include "platform/dos_file.h"
#include "platform/runtime.h"
#include "platform/seams.h"

namespace {

// Bytes that differ from their neighbours, so that an offset off by one shows.
std::string pattern(size_t length, unsigned seed = 0) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed) % 251);
    return bytes;
}

class BufFileTest : public FileLayerTest {
  protected:
    void TearDown() override {
        buf_close(&file);
        FileLayerTest::TearDown();
    }
    void open(const char *name, uint16_t flags) { ASSERT_EQ(buf_open(name, flags, &file), 0); }
    std::string read(uint16_t count) {
        std::string out(count, '\0');
        int32_t got = buf_read(out.data(), count, &file);
        EXPECT_GE(got, 0);
        out.resize(got < 0 ? 0 : static_cast<size_t>(got));
        return out;
    }
    void write(const std::string &bytes) {
        ASSERT_EQ(buf_write(bytes.data(), static_cast<uint16_t>(bytes.size()), &file), 0);
    }
    // Leaves the near heap with `bytes` free; negative when a live block is
    // about to be given back (its size then counts towards what is free).
    void limit_near_heap(int32_t bytes) {
        // near_free_size counts at most 65535 bytes.
        platform_set_heap_limits(65535, 400u * 1024u);
        int64_t used = 65535 - int64_t{near_free_size()};
        platform_set_heap_limits(static_cast<uint32_t>(used + bytes), 400u * 1024u);
    }

    BufFile file = {};
};

TEST_F(BufFileTest, OpenGivesAnIdleRecordWithTheAccessBits) {
    tree.write("DATA.BIN", "abc");
    open("DATA.BIN", BF_READWRITE | BF_DENY_NONE);
    EXPECT_GT(file.handle, 0);
    EXPECT_EQ(file.size, 2048);
    EXPECT_EQ(file.pos, 0);
    EXPECT_EQ(file.fill, 0);
    EXPECT_EQ(file.flags, BF_READWRITE);
    EXPECT_EQ(file.offset, 0);
    EXPECT_EQ(file.last_op, BUF_OP_NONE);
    EXPECT_EQ(BufferRegistry[file.handle], file.buffer);
    EXPECT_STREQ(OpenNameTable[file.handle], "DATA.BIN");
}

TEST_F(BufFileTest, RecordsSpanningBuffersComeBackWhole) {
    const std::string data = pattern(20 * 243 + 100);
    tree.write("FIDO.CFG", data);
    open("FIDO.CFG", BF_READ | BF_DENY_WRITE);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(read(243), data.substr(i * 243u, 243));
        EXPECT_EQ(file.offset, (i + 1) * 243);
    }
    EXPECT_EQ(read(243), data.substr(20 * 243)); // what is left
    EXPECT_EQ(read(243), "");
    EXPECT_EQ(read(243), "");
    EXPECT_EQ(file.offset, static_cast<int32_t>(data.size()));
    // One read of the buffer size per refill; the short last one ends the data.
    EXPECT_EQ(platform_calls(SVC_READ), (data.size() + 2047) / 2048);
}

// A view gives only bytes the buffer already holds from the file: a record
// across the buffer's end, a buffer used up, a writing buffer and the end of
// the data are left to buf_read, and the reads stay buf_read's.
TEST_F(BufFileTest, ViewsInPlaceLeaveEveryRefillToRead) {
    const std::string data = pattern(20 * 243 + 100);
    tree.write("FIDO.CFG", data);
    open("FIDO.CFG", BF_READ | BF_DENY_WRITE);
    EXPECT_EQ(buf_view(&file, 1), nullptr); // nothing read yet
    size_t viewed = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        int32_t start = file.offset;
        const uint8_t *in_place = buf_view(&file, 243);
        std::string record;
        if (in_place) {
            ++viewed;
            record.assign(reinterpret_cast<const char *>(in_place), 243);
        } else {
            EXPECT_EQ(file.offset, start); // nothing moved
            record = read(243);
        }
        ASSERT_EQ(record, data.substr(i * 243u, 243));
        EXPECT_EQ(file.offset, (i + 1) * 243);
    }
    // 8 records per 2,048-byte buffer, the first of each buffer read.
    EXPECT_EQ(viewed, 17u);
    EXPECT_EQ(buf_view(&file, 243), nullptr); // only 100 bytes left
    EXPECT_EQ(buf_view(&file, 100)[99], static_cast<uint8_t>(data.back()));
    EXPECT_EQ(buf_view(&file, 1), nullptr); // the end of the data
    EXPECT_EQ(read(1), "");
    EXPECT_EQ(platform_calls(SVC_READ), (data.size() + 2047) / 2048);
    buf_close(&file);

    open("FIDO.CFG", BF_READWRITE | BF_DENY_NONE);
    write("xy");
    EXPECT_EQ(buf_view(&file, 1), nullptr); // written bytes are no view
    ASSERT_EQ(buf_seek(&file, 0, 0), 0);
    EXPECT_EQ(read(1), "x");
    EXPECT_EQ(buf_view(&file, 2)[1], static_cast<uint8_t>(data[2]));
}

TEST_F(BufFileTest, EndOfDataOnABufferBoundaryAndAnEmptyFile) {
    tree.write("EXACT.BIN", pattern(4096));
    open("EXACT.BIN", BF_READ);
    EXPECT_EQ(read(4000).size(), 4000u);
    EXPECT_EQ(read(200).size(), 96u);
    EXPECT_EQ(read(1), "");
    buf_close(&file);

    tree.write("EMPTY.BIN", "");
    open("EMPTY.BIN", BF_READ);
    EXPECT_EQ(read(10), "");
    EXPECT_EQ(file.flags & BUF_EOF, BUF_EOF);
}

TEST_F(BufFileTest, SeeksInsideTheBufferMakeNoDosCall) {
    const std::string data = pattern(10000, 3);
    tree.write("DATA.BIN", data);
    open("DATA.BIN", BF_READ);
    EXPECT_EQ(read(10), data.substr(0, 10));
    uint32_t seeks = platform_calls(SVC_SEEK), reads = platform_calls(SVC_READ);

    struct Step {
        int32_t offset;
        uint8_t origin;
        int32_t expect;
    } inside[] = {
        {0, 1, 10},     // where it stands
        {100, 0, 100},  // forward inside the buffer
        {-50, 1, 50},   // back inside it
        {0, 0, 0},      // its first byte
        {2048, 0, 2048} // just after its last byte still counts as inside
    };
    for (const Step &s : inside) {
        SCOPED_TRACE(s.expect);
        EXPECT_EQ(buf_seek(&file, s.offset, s.origin), s.expect);
        EXPECT_EQ(file.offset, s.expect);
        if (s.expect < 2048) {
            EXPECT_EQ(read(5), data.substr(s.expect, 5));
        }
        buf_seek(&file, s.expect, 0);
    }
    EXPECT_EQ(platform_calls(SVC_SEEK), seeks);
    EXPECT_EQ(platform_calls(SVC_READ), reads);
    // From the buffer's end the next read refills where the handle stands.
    EXPECT_EQ(read(5), data.substr(2048, 5));
    EXPECT_EQ(platform_calls(SVC_SEEK), seeks);
}

TEST_F(BufFileTest, SeeksOutsideTheBufferMoveTheHandle) {
    const std::string data = pattern(10000, 5);
    tree.write("DATA.BIN", data);
    open("DATA.BIN", BF_READ);
    EXPECT_EQ(read(10), data.substr(0, 10));
    EXPECT_EQ(buf_seek(&file, 7000, 0), 7000);
    EXPECT_EQ(read(243), data.substr(7000, 243));
    EXPECT_EQ(buf_seek(&file, -6000, 1), 1243);
    EXPECT_EQ(read(3000), data.substr(1243, 3000));
    EXPECT_EQ(file.offset, 4243);
    EXPECT_EQ(buf_seek(&file, 0, 2), 10000);
    EXPECT_EQ(read(5), "");
    EXPECT_EQ(buf_seek(&file, -4, 2), 9996);
    EXPECT_EQ(read(10), data.substr(9996));
    // Origin 3: only the end-of-data mark is cleared.
    ASSERT_EQ(file.flags & BUF_EOF, BUF_EOF);
    BufFile before = file;
    EXPECT_EQ(buf_seek(&file, 5, 3), 0);
    EXPECT_EQ(file.flags, before.flags & ~BUF_EOF);
    EXPECT_EQ(file.offset, before.offset);
    EXPECT_EQ(file.pos, before.pos);
    EXPECT_EQ(file.fill, before.fill);
    // A failing DOS seek gives -1, which stands in the offset too.
    platform_fail_call(SVC_SEEK, 1, DOSERR_INVALID_HANDLE);
    EXPECT_EQ(buf_seek(&file, 20, 0), -1);
    EXPECT_EQ(file.offset, -1);
}

TEST_F(BufFileTest, ReadAfterWriteReadsFromTheLogicalOffset) {
    const std::string data = pattern(5000, 9);
    tree.write("DATA.BIN", data);
    open("DATA.BIN", BF_READWRITE | BF_DENY_ALL);
    write("0123456789");
    EXPECT_EQ(file.last_op, BUF_OP_WRITE);
    EXPECT_EQ(read(5), data.substr(10, 5));
    EXPECT_EQ(file.last_op, BUF_OP_READ);
    EXPECT_EQ(file.offset, 15);
    // And write after read writes at the caller's position.
    write("abc");
    EXPECT_EQ(file.offset, 18);
    EXPECT_EQ(read(2), data.substr(18, 2));
    ASSERT_EQ(buf_close(&file), 0);
    std::string expected = data;
    expected.replace(0, 10, "0123456789");
    expected.replace(15, 3, "abc");
    EXPECT_EQ(tree.read("DATA.BIN"), expected);
}

TEST_F(BufFileTest, SeekBackIntoWrittenBytesOverwritesThem) {
    open("OUT.BIN", BF_READWRITE | BF_CREATE | BF_DENY_ALL);
    write("abcdefghijklmnopqrst");
    EXPECT_EQ(buf_seek(&file, 5, 0), 5);
    write("XY");
    EXPECT_EQ(file.offset, 7);
    EXPECT_EQ(file.fill, 20); // the high-water mark stays
    EXPECT_EQ(platform_calls(SVC_WRITE), 0u);
    ASSERT_EQ(buf_flush(&file), 0);
    EXPECT_EQ(platform_calls(SVC_WRITE), 1u);
    EXPECT_EQ(tree.read("OUT.BIN"), "abcdeXYhijklmnopqrst");
    EXPECT_EQ(file.offset, 7);
    write("_");
    ASSERT_EQ(buf_close(&file), 0);
    EXPECT_EQ(tree.read("OUT.BIN"), "abcdeXY_ijklmnopqrst");
}

TEST_F(BufFileTest, LargeWritesGoOutInWholeBuffers) {
    const std::string data = pattern(30000, 11);
    open("OUT.BIN", BF_READWRITE | BF_CREATE | BF_DENY_ALL);
    for (size_t at = 0; at < data.size(); at += 243)
        write(data.substr(at, 243));
    EXPECT_EQ(file.offset, 30000);
    EXPECT_EQ(platform_calls(SVC_WRITE), 30000u / 2048);
    ASSERT_EQ(buf_close(&file), 0);
    EXPECT_EQ(tree.read("OUT.BIN"), data);
    EXPECT_EQ(file.handle, BUF_CLOSED);
    EXPECT_EQ(file.buffer, nullptr);
}

TEST_F(BufFileTest, ZeroByteWriteChangesNothing) {
    tree.write("DATA.BIN", "abc");
    open("DATA.BIN", BF_READWRITE);
    EXPECT_EQ(read(1), "a");
    BufFile before = file;
    EXPECT_EQ(buf_write("", 0, &file), 0);
    EXPECT_EQ(memcmp(&before, &file, sizeof file), 0);
    ASSERT_EQ(buf_close(&file), 0);
    EXPECT_EQ(tree.read("DATA.BIN"), "abc");
}

TEST_F(BufFileTest, RewindAndFlushComeBackIdle) {
    tree.write("DATA.BIN", "abcdef");
    open("DATA.BIN", BF_READWRITE);
    write("XY");
    FileError.code = 99;
    buf_rewind(&file);
    EXPECT_EQ(FileError.code, 0);
    EXPECT_EQ(file.offset, 0);
    EXPECT_EQ(file.last_op, BUF_OP_NONE);
    EXPECT_EQ(read(6), "XYcdef");
    EXPECT_EQ(file.flags & BUF_EOF, BUF_EOF);
    ASSERT_EQ(buf_flush(&file), 0);
    EXPECT_EQ(file.flags, BF_READWRITE);
    EXPECT_EQ(file.pos, 0);
    EXPECT_EQ(file.fill, 0);
    EXPECT_EQ(file_seek(file.handle, 0, 1), 6); // the handle at the offset
}

// A flush moves the handle only when it does not stand at the logical
// offset already; wherever it moved, the next transfer is at the offset.
TEST_F(BufFileTest, FlushSeeksOnlyWhereTheHandleIsElsewhere) {
    struct Case {
        const char *what;
        uint16_t read_first; // bytes read before the flush (0: none)
        uint16_t write;      // bytes written before the flush (0: none)
        uint16_t flags;
        uint32_t seeks; // DOS seeks the flush makes
        int32_t offset; // the logical offset after it
    };
    const Case cases[] = {
        {"idle", 0, 0, BF_READWRITE, 0, 0},
        {"read to the end of the data", 3000, 0, BF_READ, 0, 3000},
        {"read to a buffer's end", 2048, 0, BF_READ, 0, 2048},
        {"read inside the buffer", 100, 0, BF_READ, 1, 100},
        {"written", 0, 700, BF_READWRITE, 0, 700},
        {"written a whole buffer", 0, 2048, BF_READWRITE, 0, 2048},
        {"written after a read", 100, 50, BF_READWRITE, 0, 150},
        {"written to a read-only record", 0, 30, BF_READ, 1, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tree.write("DATA.BIN", pattern(3000));
        open("DATA.BIN", c.flags);
        if (c.read_first) read(c.read_first);
        if (c.write) buf_write(pattern(c.write, 3).data(), c.write, &file);
        uint32_t seeks = platform_calls(SVC_SEEK);
        buf_flush(&file);
        EXPECT_EQ(platform_calls(SVC_SEEK) - seeks, c.seeks);
        EXPECT_EQ(file.offset, c.offset);
        // The handle stands at the offset: the next byte read is the one there.
        EXPECT_EQ(read(1), pattern(3000).substr(static_cast<size_t>(c.offset), 1));
        buf_close(&file);
    }
}

TEST_F(BufFileTest, OpenRulesForMissingFiles) {
    // Writable without BF_CREATE: made empty.
    open("NEW.BIN", BF_READWRITE | BF_DENY_NONE);
    EXPECT_TRUE(tree.exists("NEW.BIN"));
    EXPECT_EQ(tree.read("NEW.BIN"), "");
    buf_close(&file);

    platform_fail_reset();
    EXPECT_EQ(buf_open("GONE.BIN", BF_READ, &file), -1);
    EXPECT_EQ(platform_calls(SVC_OPEN), 2u); // the plain try and one of the policy
    EXPECT_EQ(buf_close(&file), -1);

    // BF_CREATE empties an existing file.
    tree.write("OLD.BIN", "contents");
    open("OLD.BIN", BF_READWRITE | BF_CREATE);
    buf_close(&file);
    EXPECT_EQ(tree.read("OLD.BIN"), "");
}

TEST_F(BufFileTest, CloseActsOnlyOnAnOpenRecord) {
    BufFile zero = {};
    EXPECT_EQ(buf_close(&zero), -1);
    tree.write("DATA.BIN", "abc");
    open("DATA.BIN", BF_READ);
    BufFile stale = file; // a copy whose buffer is not the registered one
    stale.buffer = nullptr;
    EXPECT_EQ(buf_close(&stale), -1);
    EXPECT_EQ(buf_close(&file), 0);
    EXPECT_EQ(BufferRegistry[stale.handle], nullptr);
    EXPECT_EQ(OpenNameTable[stale.handle][0], '\0');
    EXPECT_EQ(buf_close(&file), -1);
}

// A streaming buffer refilled at a place inside a sector (the first record
// past a header) is filled only up to the next sector's start; every refill
// after it starts on a sector, and the bytes and the count of reads are
// those of the file read straight through.
TEST_F(BufFileTest, AStreamingRefillInsideASectorStopsAtTheNextOne) {
    const std::string data = pattern(20000, 5);
    tree.write("CNAMES.@@@", data);
    open("CNAMES.@@@", BF_READ | BF_DENY_NONE);
    ASSERT_EQ(buf_set_size(&file, 8192), 0);
    ASSERT_EQ(buf_seek(&file, 2, 0), 2);
    for (int32_t at = 2; at < 20000; at += 548) {
        SCOPED_TRACE(at);
        ASSERT_EQ(read(548), data.substr(static_cast<size_t>(at), 548));
        if (at == 2) {
            EXPECT_EQ(file.fill, 8192 - 2);
        }
        if (at == 2 + 15 * 548) {
            EXPECT_EQ(file.fill, 8192); // the second refill, from 8,192
        }
    }
    EXPECT_EQ(platform_calls(SVC_READ), 3u); // 2-8,191, 8,192-16,383, the rest
    // A small buffer keeps its whole reads: a record read by number takes one.
    buf_close(&file);
    open("CNAMES.@@@", BF_READ | BF_DENY_NONE);
    ASSERT_EQ(buf_seek(&file, 1000, 0), 1000);
    EXPECT_EQ(read(548), data.substr(1000, 548));
    EXPECT_EQ(file.fill, 2048);
}

// A buffer grows into the largest block free, its own included, in whole
// sectors up to the limit; with bytes read ahead or unwritten it stays.
TEST_F(BufFileTest, GrowTakesTheRoomFreeOnlyWhereNothingIsBuffered) {
    const std::string data = pattern(30000, 9);
    tree.write("DATA.BIN", data);
    open("DATA.BIN", BF_READWRITE | BF_DENY_NONE);
    limit_near_heap(10000 - 2048); // 10,000 free once the buffer is given back
    buf_grow(&file, 32768);
    EXPECT_EQ(file.size, 9728); // 19 sectors
    EXPECT_EQ(BufferRegistry[file.handle], file.buffer);
    buf_grow(&file, 4096); // never smaller
    EXPECT_EQ(file.size, 9728);
    EXPECT_EQ(read(100), data.substr(0, 100));
    limit_near_heap(30000 - 9728);
    buf_grow(&file, 32768); // bytes read ahead
    EXPECT_EQ(file.size, 9728);
    EXPECT_EQ(read(9628), data.substr(100, 9628)); // the buffer used up
    uint32_t reads = platform_calls(SVC_READ);
    buf_grow(&file, 16384);
    EXPECT_EQ(file.size, 16384);
    EXPECT_EQ(read(20272), data.substr(9728));
    EXPECT_EQ(platform_calls(SVC_READ), reads + 2);
    write("WXYZ"); // unwritten bytes
    buf_grow(&file, 32768);
    EXPECT_EQ(file.size, 16384);
    ASSERT_EQ(buf_flush(&file), 0);
    EXPECT_EQ(tree.read("DATA.BIN").substr(30000), "WXYZ");
}

TEST_F(BufFileTest, ShortHeapGivesASmallerBuffer) {
    const std::string data = pattern(3000, 13);
    tree.write("DATA.BIN", data);
    limit_near_heap(700); // 2048 and 1024 do not fit, 512 does
    open("DATA.BIN", BF_READ);
    EXPECT_EQ(file.size, 512);
    EXPECT_EQ(read(3000), data);
    EXPECT_EQ(platform_calls(SVC_READ), (3000u + 511) / 512);
    buf_close(&file);

    limit_near_heap(63); // not even 64 bytes: the file is closed again
    EXPECT_EQ(buf_open("DATA.BIN", BF_READ, &file), -1);
    EXPECT_EQ(FileError.code, FE_NO_MEMORY);
    EXPECT_EQ(platform_calls(SVC_CLOSE), 2u);
    for (int h = 0; h < FILE_HANDLE_SLOTS; ++h)
        EXPECT_EQ(OpenNameTable[h][0], '\0');
    EXPECT_EQ(buf_close(&file), -1);
}

TEST_F(BufFileTest, SetSizeSettlesForLess) {
    const std::string data = pattern(9000, 17);
    tree.write("DATA.BIN", data);
    open("DATA.BIN", BF_READWRITE);
    EXPECT_EQ(read(100), data.substr(0, 100));
    uint32_t reads = platform_calls(SVC_READ);
    // The same size changes nothing, not even the read-ahead.
    EXPECT_EQ(buf_set_size(&file, 2048), 0);
    EXPECT_EQ(file.fill, 2048);
    limit_near_heap(5000 - 2048); // 5000 free once the 2048-byte buffer is given back
    EXPECT_EQ(buf_set_size(&file, 16384), 0);
    EXPECT_EQ(file.size, 4096);
    EXPECT_EQ(BufferRegistry[file.handle], file.buffer);
    EXPECT_EQ(file.offset, 100);
    EXPECT_EQ(read(5000), data.substr(100, 5000));
    EXPECT_EQ(platform_calls(SVC_READ), reads + 2);

    // Written bytes are flushed before the buffer goes.
    write("WXYZ");
    limit_near_heap(20 - 4096);
    EXPECT_EQ(buf_set_size(&file, 8192), 0);
    EXPECT_EQ(file.size, 16);
    EXPECT_EQ(tree.read("DATA.BIN").substr(5100, 4), "WXYZ");

    // Not even 16 bytes: the record is closed.
    int16_t handle = file.handle;
    limit_near_heap(15 - 16);
    EXPECT_EQ(buf_set_size(&file, 32), -1);
    EXPECT_EQ(FileError.code, FE_NO_MEMORY);
    EXPECT_EQ(file.handle, BUF_CLOSED);
    EXPECT_EQ(file.buffer, nullptr);
    EXPECT_EQ(BufferRegistry[handle], nullptr);
    EXPECT_EQ(OpenNameTable[handle][0], '\0');
    EXPECT_EQ(buf_close(&file), -1);
}

TEST_F(BufFileTest, FailedWriteOutIsReported) {
    open("OUT.BIN", BF_READWRITE | BF_CREATE | BF_DENY_ALL);
    write(pattern(2048));
    platform_fail_call(SVC_WRITE, 1, INJECT_SHORT_WRITE, 100);
    // The full buffer cannot go out: the write fails.
    EXPECT_EQ(buf_write("x", 1, &file), -1);
    EXPECT_EQ(FileError.code, FE_SHORT_WRITE);
    // Leaving the buffer for a seek cannot write its bytes back: said, not hidden.
    EXPECT_EQ(buf_seek(&file, 2, 0), 2); // inside: nothing written yet
    EXPECT_EQ(buf_seek(&file, 5000, 0), -1);
    EXPECT_EQ(FileError.code, FE_SHORT_WRITE);
    write("abc");
    EXPECT_EQ(buf_close(&file), -1);
    EXPECT_EQ(file.handle, BUF_CLOSED);

    platform_fail_reset();
    open("OUT2.BIN", BF_READWRITE | BF_CREATE);
    write("abc");
    platform_fail_call(SVC_WRITE, 1, DOSERR_WRITE_FAULT);
    EXPECT_EQ(buf_flush(&file), -1);
    EXPECT_EQ(file.fill, 0); // the bytes are dropped
    EXPECT_EQ(buf_close(&file), 0);
}

TEST_F(BufFileTest, FailedWriteOutKeepsWhatTheBufferTook) {
    // The part of a write that filled the buffer stays in it when writing
    // the buffer out fails once, and a later close writes it: the file then
    // ends at the logical offset.
    const std::string data = pattern(2100, 19);
    open("OUT.BIN", BF_READWRITE | BF_CREATE | BF_DENY_ALL);
    write(data.substr(0, 2000));
    platform_fail_call(SVC_WRITE, 1, DOSERR_WRITE_FAULT);
    EXPECT_EQ(buf_write(data.data() + 2000, 100, &file), -1);
    EXPECT_EQ(file.offset, 2048);
    EXPECT_EQ(buf_close(&file), 0);
    EXPECT_EQ(tree.read("OUT.BIN"), data.substr(0, 2048));
}

TEST_F(BufFileTest, ReadFailureAfterRetriesIsMinusOne) {
    tree.write("DATA.BIN", pattern(3000));
    open("DATA.BIN", BF_READ | BF_DENY_NONE);
    EXPECT_EQ(read(2000).size(), 2000u);
    platform_fail_call(SVC_READ, 1, DOSERR_READ_FAULT);
    char buffer[100];
    EXPECT_EQ(buf_read(buffer, 100, &file), -1);
    EXPECT_EQ(FileError.code, DOSERR_READ_FAULT);
}

// A close that fails after the write-back failed: the failure given is the
// write-back's (a critical error that the retries ended as 41 plus its
// code), while FileError holds the close's, the last.
TEST_F(BufFileTest, CloseGivesTheWriteBacksFailureNotTheCloses) {
    open("OUT.BIN", BF_READWRITE | BF_CREATE | BF_DENY_ALL);
    write("unwritten");
    platform_fail_critical_code(0x00); // write-protected
    platform_fail_call(SVC_ANY, 1, DOSERR_FAIL_ON_INT24, 2);
    FileFailure failure{};
    EXPECT_EQ(buf_close(&file, &failure), -1);
    EXPECT_EQ(failure.code, FE_NO_MEMORY + 0x00);
    EXPECT_EQ(failure.kind, FK_CRITICAL);
    EXPECT_EQ(FileError.code, DOSERR_FAIL_ON_INT24);
    EXPECT_EQ(platform_injected(), 2u);
    platform_fail_critical_code(-1);
}

// A real file system of a few KiB, where the disk fills up as on DOS.
TEST_F(BufFileTest, FullDiskOnASmallFileSystem) {
    tree.mkdir("FS");
    if (mount("tmpfs", tree.at("FS").c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{tree.at("FS")};

    open("FS\\BIG.BIN", BF_READWRITE | BF_CREATE | BF_DENY_ALL);
    const std::string block = pattern(1000);
    int16_t result = 0;
    int blocks = 0;
    while (blocks < 100 && (result = buf_write(block.data(), 1000, &file)) == 0)
        ++blocks;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(FileError.code, FE_SHORT_WRITE);
    EXPECT_EQ(FileError.action, 3);
    EXPECT_LT(blocks, 100);
    buf_close(&file);
}

} // namespace
