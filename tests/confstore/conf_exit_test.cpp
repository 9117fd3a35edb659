// SPDX-License-Identifier: MIT
// conf_close as an exit handler: registered on every open, dropped without
// notice when the table is full, harmless when it runs again.
#include "store_fixture.h"

#include "platform/runtime.h"

namespace {

void other_handler(void) {}

class ConfExitTest : public StoreTest {
  protected:
    static void fill_handlers(int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(rt_atexit(other_handler), 0);
    }
};

TEST_F(ConfExitTest, EveryOpenRegistersTheClose) {
    generate(2, 2);
    fill_handlers(29);
    conf_open(0);
    conf_open(0);
    EXPECT_EQ(rt_atexit(other_handler), 0); // 32nd entry
    EXPECT_EQ(rt_atexit(other_handler), -1);
}

TEST_F(ConfExitTest, AFullTableDropsTheRegistrationSilently) {
    GeneratedStore store = generate(4, 4);
    fill_handlers(32);
    host_config.fido_enabled = 1;
    conf_open(0);
    EXPECT_EQ(read_record(3), bytes_of(store.expected(3)));
}

TEST_F(ConfExitTest, CloseIsHarmlessBeforeOpenAndWhenRepeated) {
    conf_close();
    generate(2, 2);
    select(CONF_CACHE_RECENT);
    conf_open(0);
    conf_close();
    conf_close();
    EXPECT_TRUE(far_is_null(conf_store.cache));
    EXPECT_EQ(conf_store.main_file.handle, BUF_CLOSED);
}

// The header of a created store is written out by the close that runs at exit,
// after the program's own close; with no room in the table it is lost.
TEST_F(ConfExitTest, TheCloseRunsAtExit) {
    struct Case {
        int other_handlers;
        bool closed_by_program;
        std::string header;
    };
    const Case cases[] = {
        {31, false, word_bytes(548)}, {31, true, word_bytes(548)}, {32, false, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.other_handlers);
        remove("CNAMES.@@@");
        remove("CNAMES.ADD");
        EXPECT_EXIT(
            {
                fill_handlers(c.other_handlers);
                conf_open(1);
                if (c.closed_by_program) conf_close();
                rt_exit(0);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(main_on_disk(), c.header);
    }
}

} // namespace
