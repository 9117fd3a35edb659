// SPDX-License-Identifier: MIT
// The DOSBox configuration reader on small configurations: the mount lines
// of [autoexec] in their odd forms, and the files it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver/dosbox_conf.h"
#include "platform/dos_file.h"
#include "support/temp_tree.h"

namespace {

// The drives a configuration leaves, as "C=/srv/bbs D=image E=removed".
std::string drives_of(const DosboxMounts &mounts) {
    // The string lists drives in letter order, not in the order of the mount lines, so a case that
    // mounts d before a still expects "A=image D=image".
    std::string out;
    for (int d = 0; d < 26; ++d) {
        // A drive that no line named leaves no entry, while one unmounted again shows as removed.
        // An empty string therefore means that no line had an effect on a drive.
        if (mounts.drive[d] == DOSBOX_NOT_NAMED) continue;
        if (!out.empty()) out += " ";
        out += std::string(1, static_cast<char>('A' + d)) + "=";
        switch (mounts.drive[d]) {
        case DOSBOX_DIRECTORY:
            out += mounts.directory[d];
            break;
        case DOSBOX_IMAGE:
            out += "image";
            break;
        default:
            out += "removed";
            break;
        }
    }
    return out;
}

// The expected value of ~ comes from the environment the reader runs in. With HOME unset this is
// empty, and the case then expects "G=/dos H=".
std::string home() {
    const char *value = getenv("HOME");
    return value ? value : "";
}

} // namespace

// Each configuration goes through a real file, and the whole set of drives is compared as one
// string, so a drive mounted by mistake fails the case just as a missing one does.
TEST(DosboxConf, ReadsTheMountsOfAutoexecAsTheEmulatorLeavesThem) {
    struct Case {
        const char *why;
        std::string conf;
        std::string drives;
    };
    // Some lines are there to leave no trace: "imgmount 2" names a number instead of a letter, and
    // "mount c" has no directory, so neither appears in the expected drives. The 3000-character
    // lines carry no mount, so their length must not make the reader fail.
    const Case cases[] = {
        {"a plain mount", "[autoexec]\nmount c /srv/bbs\nc:\n", "C=/srv/bbs"},
        {"a quoted path with blanks and options after it",
         "[autoexec]\nmount d \"/srv/my bbs\" -t dir -freesize 1024\n", "D=/srv/my bbs"},
        {"options before the drive, a colon, capitals",
         "[AutoExec]\nMOUNT -freesize 512 -t dir E: /e\n", "E=/e"},
        {"a label and a CD-ROM directory", "[autoexec]\nmount f /f -label BBS -t cdrom\n", "F=/f"},
        {"the home directory", "[autoexec]\nmount g ~/dos\nmount h ~\n",
         "G=" + home() + "/dos H=" + home()},
        {"a later mount replaces an earlier one", "[autoexec]\nmount c /a\nmount c /b\n", "C=/b"},
        {"mount -u removes a drive", "[autoexec]\nmount c /a\nmount d /d\nmount -u c\n",
         "C=removed D=/d"},
        {"images",
         "[autoexec]\nimgmount d /cd.iso -t iso\nimgmount a floppy.img -t floppy\n"
         "imgmount 2 hdd.img -t hdd -fs none\n",
         "A=image D=image"},
        {"a mount over an image, an image over a mount",
         "[autoexec]\nimgmount c c.img\nmount c /c\nmount d /d\nimgmount d d.iso\n",
         "C=/c D=image"},
        {"imgmount -u", "[autoexec]\nimgmount d d.iso\nimgmount -u d\n", "D=removed"},
        {"only [autoexec] counts",
         "[sdl]\nmount x /x\n[autoexec]\nmount c /c\n[other]\nmount y /y\n", "C=/c"},
        {"comments, rem and other commands",
         "# mount i /i\n[autoexec]\n# mount j /j\nrem mount k /k\necho mount l /l\nmount c /c\n",
         "C=/c"},
        {"@, a path to MOUNT.COM and blanks before",
         "[autoexec]\n@mount g /g\n  Z:\\MOUNT.COM h /h\n\t@Z:\\IMGMOUNT.EXE i i.iso\n",
         "G=/g H=/h I=image"},
        {"CR LF line ends and no line end at the end", "[autoexec]\r\nmount c /c\r\nmount d /d",
         "C=/c D=/d"},
        {"mounts that mount nothing", "[autoexec]\nmount\nmount c\nmount cd /x\nmount 1 /x\n", ""},
        {"a long line elsewhere is passed over",
         "[sdl]\n" + std::string(3000, '#') + "\n[autoexec]\necho " + std::string(3000, 'x') +
             "\nmount c /c\n",
         "C=/c"},
        {"no [autoexec]", "[sdl]\nfullscreen=false\n", ""},
    };
    for (const Case &c : cases) {
        // A new tree and a new result for each case keep one configuration's drives out of the
        // next.
        TempTree tree;
        tree.write("dosbox.conf", c.conf);
        DosboxMounts mounts;
        EXPECT_EQ(dosbox_read_mounts(tree.at("dosbox.conf").c_str(), &mounts), 0) << c.why;
        EXPECT_EQ(drives_of(mounts), c.drives) << c.why;
    }
}

// Refusals come back as the return value, and for a line that does not fit, bad_line also gives
// its number, counted from 1.
TEST(DosboxConf, RefusesAFileItCannotReadAndAMountItCannotHold) {
    TempTree tree;
    DosboxMounts mounts;
    // A missing file and a path that is a directory must give different codes.
    EXPECT_EQ(dosbox_read_mounts(tree.at("missing.conf").c_str(), &mounts), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(dosbox_read_mounts(tree.path().c_str(), &mounts), DOSERR_ACCESS_DENIED)
        << "a directory";

    tree.write("long-line.conf",
               "[autoexec]\nmount c /c\nmount d /" + std::string(DOSBOX_LINE_ROOM, 'd') + "\n");
    EXPECT_EQ(dosbox_read_mounts(tree.at("long-line.conf").c_str(), &mounts), DOSBOX_LINE_TOO_LONG);
    EXPECT_EQ(mounts.bad_line, 3u);

    // Here the directory is what exceeds its room, by the slash before the d's. It shares the
    // return code of the long line. As mounts is reused, bad_line going from 3 to 2 also shows
    // that it is set anew.
    tree.write("long-directory.conf",
               "[autoexec]\nmount d /" + std::string(DOSBOX_DIRECTORY_ROOM, 'd') + "\n");
    EXPECT_EQ(dosbox_read_mounts(tree.at("long-directory.conf").c_str(), &mounts),
              DOSBOX_LINE_TOO_LONG);
    EXPECT_EQ(mounts.bad_line, 2u);
}
