// SPDX-License-Identifier: MIT
// Layouts in which a name stops being what the run first found behind it,
// each run for two nights: the host's directory swapped for a link to a
// directory outside the drive at the Fido file's open; the run as root
// over a tree another account owns; a conference file cut and written back
// during the scan; the Fido file written in place, or replaced by a file
// renamed over it, of the same size and modification time, at the commit
// of the packed copy; and a Fido file only its owner may read. After both
// nights every file of the drive is as the row expects, and nothing outside
// the drive has changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "held_run.h"
#include "reliability_support.h"
#include "support/tree_snapshot.h"

namespace fs = std::filesystem;

namespace {

// Every entry under root, one line each, sorted: its path, kind, owner and
// permission bits, and its bytes (a file) or target (a link).
std::string entries_under(const std::string &root) {
    std::vector<std::string> lines;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        char facts[64];
        snprintf(facts, sizeof facts, " %c %o %u",
                 S_ISDIR(st.st_mode)   ? 'd'
                 : S_ISLNK(st.st_mode) ? 'l'
                                       : 'f',
                 static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(st.st_uid));
        std::string line = path.substr(root.size()) + facts;
        if (S_ISLNK(st.st_mode)) line += " -> " + fs::read_symlink(path).string();
        if (S_ISREG(st.st_mode)) line += " bytes " + printable(read_file(path), 1u << 20);
        lines.push_back(line);
    }
    return sorted_lines(std::move(lines));
}

// The Fido file with its last byte (in the trailing bytes) changed: what a
// node writes in place or an editor renames over the name, of one size.
std::string touched(const std::string &bytes) {
    std::string changed = bytes;
    changed.back() = changed.back() == '!' ? '?' : '!';
    return changed;
}

// Gives path the modification time of like, to the nanosecond: the same
// size and the same 2-second DOS stamp, so that only the identity or the
// change time can tell.
void same_time_as(const std::string &path, const struct stat &like) {
    struct timespec times[2] = {like.st_atim, like.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct Layout {
    ShapedTree tree{sample_shape()};
    TempTree outside; // what must never change: a stand-in for /etc
    std::string fido() const { return tree.dir() + "/FIDO.CFG"; }
    std::string final_fido;    // what the Fido file holds after both nights
    std::string at_stop_fault; // what the row saw wrong while the run stood
};

struct Row {
    const char *name;
    bool needs_root;
    std::map<std::string, std::string> stops; // for the preloaded helper; none: no stop
    std::function<void(Layout &)> before;     // before the first night
    std::function<void(Layout &)> at_stop;    // each time the first night stands at a stop
    int first_status;
    const char *first_says;                // in the first night's stderr
    std::function<void(Layout &)> between; // after the first night
    int second_status;
};

// Swaps the host's directory and a link to the outside directory in one
// step, as an account that owns the tree can at any instant.
void swap_for_link(Layout &layout) {
    std::string link = layout.tree.root() + "/LINK";
    if (!fs::exists(fs::symlink_status(link)))
        fs::create_directory_symlink(layout.outside.path(), link);
    ASSERT_EQ(
        renameat2(AT_FDCWD, layout.tree.dir().c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
}

void swap_back(Layout &layout) {
    swap_for_link(layout);
    fs::remove(layout.tree.root() + "/LINK");
}

void rewrite_in_place(Layout &layout) {
    struct stat st;
    ASSERT_EQ(stat(layout.fido().c_str(), &st), 0);
    std::string bytes = touched(read_file(layout.fido()));
    int fd = open(layout.fido().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data() + bytes.size() - 1, 1, off_t(bytes.size() - 1)), 1);
    close(fd);
    same_time_as(layout.fido(), st);
    layout.final_fido = touched(layout.tree.packed_fido());
}

void rename_over(Layout &layout) {
    struct stat st;
    ASSERT_EQ(stat(layout.fido().c_str(), &st), 0);
    std::string fresh = layout.tree.dir() + "/FIDO.NEW";
    write_file(fresh, touched(read_file(layout.fido())));
    same_time_as(fresh, st);
    ASSERT_EQ(rename(fresh.c_str(), layout.fido().c_str()), 0);
    layout.final_fido = touched(layout.tree.packed_fido());
}

// Every file beside the Fido file that the run made or wrote (the copy
// above all) may be read by no one but its owner.
void no_copy_readable_by_others(Layout &layout) {
    for (const auto &entry : fs::directory_iterator(layout.tree.dir())) {
        std::string name = entry.path().filename().string();
        if (name == "KESTRAN.DAT" || name == "CNAMES.@@@" || name == "CNAMES.ADD") continue;
        struct stat st;
        if (lstat(entry.path().c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
            char mode[8];
            snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
            layout.at_stop_fault += name + " is mode " + mode + "; ";
        }
    }
}

const Row ROWS[] = {
    {"the directory swapped for a link at the Fido file's open",
     false,
     {{"KSTPACK_STOP_AT_OPEN", "FIDO.CFG:1"}},
     nullptr,
     swap_for_link,
     1,
     "the directory changed since the run first looked at it",
     swap_back,
     0},
    {"root over a tree another account owns, swapped at the open",
     true,
     {{"KSTPACK_STOP_AT_OPEN", "FIDO.CFG:1"}},
     [](Layout &layout) {
         for (const auto &entry : fs::recursive_directory_iterator(layout.tree.dir()))
             ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
         ASSERT_EQ(lchown(layout.tree.dir().c_str(), 65534, 65534), 0);
         layout.final_fido = layout.tree.original_fido();
     },
     nullptr, // never reached: the run refuses before the open
     1,
     "belongs to another account; run kstpack as that account, not as root",
     nullptr,
     1},
    {"a conference file cut and written back during the scan",
     false,
     // The third read: the header and the end at the open, then the
     // scan's first, after the recount that follows the Fido file's open.
     {{"KSTPACK_STOP_AT_READ", "CNAMES.@@@:3"}},
     nullptr,
     [](Layout &layout) {
         std::string path = layout.tree.dir() + "/CNAMES.@@@";
         std::string bytes = read_file(path);
         write_file(path, bytes.substr(0, bytes.size() / 2)); // cut, half written
         write_file(path, bytes);                             // then the rest
     },
     1,
     "CNAMES.@@@ changed while it was scanned; run again later",
     nullptr,
     0},
    {"the Fido file written in place at the commit, same size and time",
     false,
     {{"KSTPACK_STOP_AT_FSYNC", "1"}},
     nullptr,
     rewrite_in_place,
     1,
     "it changed while it was packed",
     nullptr,
     0},
    {"a file of the same size and time renamed over the Fido file at the commit",
     false,
     {{"KSTPACK_STOP_AT_FSYNC", "1"}},
     nullptr,
     rename_over,
     1,
     "it changed while it was packed",
     nullptr,
     0},
    {"a Fido file only its owner may read",
     false,
     // Once the copy is made (the Fido file's first read comes after it),
     // and once it is complete, at its commit.
     {{"KSTPACK_STOP_AT_READ", "FIDO.CFG:1"}, {"KSTPACK_STOP_AT_FSYNC", "1"}},
     [](Layout &layout) { ASSERT_EQ(chmod(layout.fido().c_str(), 0600), 0); },
     no_copy_readable_by_others,
     0,
     "",
     nullptr,
     0},
};

TEST(IdentityLayouts, EachKeepsTheFidoFileAndTouchesNothingOutsideOverTwoNights) {
    for (const Row &row : ROWS) {
        SCOPED_TRACE(row.name);
        if (row.needs_root && geteuid() != 0) {
            // Reported, not failed: only root can make another account's tree.
            std::printf("skipped \"%s\": the suite does not run as root\n", row.name);
            continue;
        }
        Layout layout;
        layout.outside.write("passwd", "root:x:0:0:root:/root:/bin/sh\n");
        layout.outside.write("FIDO.CFG", layout.tree.original_fido());
        layout.final_fido = layout.tree.packed_fido();
        if (row.before) row.before(layout);
        const std::string outside_before = entries_under(layout.outside.path());
        const std::string drive_before = entries_under(layout.tree.root());
        const std::string fido_mode =
            std::to_string(fs::status(layout.fido()).permissions() == fs::perms(0600));

        RunResult first;
        {
            HeldRun run(layout.tree.dir(), layout.tree.root(), "", layout.tree.at("night1"),
                        row.stops);
            EXPECT_FALSE(run.stopped() && row.needs_root) << "root went on over the tree";
            EXPECT_TRUE(run.stopped() || row.needs_root) << "the run never reached its stop";
            for (bool stopped = run.stopped(); stopped && !row.needs_root; stopped = run.go_on())
                row.at_stop(layout);
            first = run.resume();
        }
        EXPECT_EQ(first.status, row.first_status) << printable(first.err);
        if (*row.first_says)
            EXPECT_NE(first.err.find(row.first_says), std::string::npos) << printable(first.err);
        else
            EXPECT_EQ(first.err, "");
        EXPECT_EQ(layout.at_stop_fault, "");
        if (row.between) row.between(layout);

        RunResult second = run_kstpack_on(layout.tree);
        EXPECT_EQ(second.status, row.second_status) << printable(second.err);

        EXPECT_EQ(entries_under(layout.outside.path()), outside_before);
        // The drive: the Fido file as the row expects, with its owner and
        // permissions; every other file as it was, and nothing new.
        EXPECT_EQ(read_file(layout.fido()), layout.final_fido);
        EXPECT_EQ(std::to_string(fs::status(layout.fido()).permissions() == fs::perms(0600)),
                  fido_mode);
        std::string drive_after = entries_under(layout.tree.root());
        std::string expected = drive_before;
        auto fido_line = [](const std::string &all) {
            size_t at = all.find("/KST/FIDO.CFG ");
            return at == std::string::npos ? std::string()
                                           : all.substr(at, all.find('\n', at) - at);
        };
        std::string before_line = fido_line(drive_before), after_line = fido_line(drive_after);
        if (!before_line.empty())
            expected.replace(expected.find(before_line), before_line.size(), after_line);
        EXPECT_EQ(drive_after, expected);
    }
}

} // namespace
