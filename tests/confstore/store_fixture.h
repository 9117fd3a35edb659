// SPDX-License-Identifier: MIT
// A fresh current directory per test holding generated conference files, with
// the host configuration, the store, the exit handlers and the heaps reset.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "confstore/conf_access.h"
#include "confstore/conf_record.h"
#include "confstore/conf_store.h"
#include "hostcfg/host_config.h"
#include "platform/seams.h"
#include "support/scratch_host.h"
#include "support/temp_tree.h"

constexpr uint32_t NEAR_HEAP_DEFAULT = 64u * 1024u;
constexpr uint32_t FAR_HEAP_DEFAULT = 400u * 1024u;

inline std::string word_bytes(uint16_t value) {
    return std::string{char(value & 0xFF), char(value >> 8)};
}

inline std::string record_bytes(const uint8_t *bytes, size_t length) {
    return std::string(reinterpret_cast<const char *>(bytes), length);
}

// The halves written to disk and the records the store must give for them.
struct GeneratedStore {
    std::vector<ConfMainRecord> mains;
    std::vector<ConfAddRecord> adds;
    std::string main_file; // CNAMES.@@@ as written
    std::string add_file;  // CNAMES.ADD as written

    // What conf_read must give for n: a zero record past the main records,
    // zero additional bytes where CNAMES.ADD has no whole record.
    ConfRecord expected(uint16_t n) const {
        ConfRecord record{};
        if (n >= mains.size()) return record;
        ConfAddRecord add{};
        if (n < adds.size()) add = adds[n];
        conf_compose(&mains[n], &add, &record);
        return record;
    }
};

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        memset(&host_config, 0, sizeof(host_config));
        strcpy(host_config.conf_file_path, "CNAMES");
        memset(&conf_store, 0, sizeof(conf_store));
        platform_reset_exit_handlers();
        platform_set_heap_limits(NEAR_HEAP_DEFAULT, FAR_HEAP_DEFAULT);
    }
    void TearDown() override {
        conf_close();
        platform_reset_exit_handlers();
        platform_set_heap_limits(NEAR_HEAP_DEFAULT, FAR_HEAP_DEFAULT);
    }

    // Random records, main_records in CNAMES.@@@ and add_records in
    // CNAMES.ADD, with extra trailing bytes after each file's records.
    GeneratedStore generate(uint16_t main_records, uint16_t add_records, size_t main_extra = 0,
                            size_t add_extra = 0, uint32_t seed = 1) {
        std::mt19937 rng(seed);
        GeneratedStore store;
        store.mains.resize(main_records);
        store.adds.resize(add_records);
        store.main_file = word_bytes(CONF_MAIN_SIZE);
        for (ConfMainRecord &main : store.mains) {
            for (uint8_t &b : main.bytes)
                b = static_cast<uint8_t>(rng());
            store.main_file += record_bytes(main.bytes, CONF_MAIN_SIZE);
        }
        for (ConfAddRecord &add : store.adds) {
            for (uint8_t &b : add.bytes)
                b = static_cast<uint8_t>(rng());
            store.add_file += record_bytes(add.bytes, CONF_ADD_SIZE);
        }
        store.main_file += std::string(main_extra, '\x77');
        store.add_file += std::string(add_extra, '\x66');
        write_files(store.main_file, store.add_file);
        return store;
    }

    void write_files(const std::string &main, const std::string &add) {
        tree_.write("CNAMES.@@@", main);
        tree_.write("CNAMES.ADD", add);
    }
    std::string main_on_disk() const { return tree_.read("CNAMES.@@@"); }
    std::string add_on_disk() const { return tree_.read("CNAMES.ADD"); }

    // Reading mode with the caching mode the host settings select.
    static void select(uint16_t wanted, uint16_t num_conferences = 20) {
        host_config.num_conferences = num_conferences;
        host_config.cache_conferences = 1;
        host_config.fido_enabled = wanted == CONF_CACHE_NONE ? 1 : 0;
        if (wanted == CONF_CACHE_RECENT) host_config.num_conferences = 87;
    }

    static std::string read_record(uint16_t n) {
        ConfRecord record;
        memset(record.bytes, 0xCC, sizeof(record.bytes));
        conf_read(n, &record);
        return record_bytes(record.bytes, CONF_RECORD_SIZE);
    }
    static std::string bytes_of(const ConfRecord &record) {
        return record_bytes(record.bytes, CONF_RECORD_SIZE);
    }

    TempTree tree_;
    ScratchHost host_{tree_.path()};
};
