// SPDX-License-Identifier: MIT
// RTTEST.EXE: checks of the DOS runtime and file services that only a real
// DOS (here DOSBox) can answer. Run in a fresh directory as "RTTEST.EXE a b"
// with PATH set; prints one line per failed check, a closing count line, and
// ends with status 7 after its exit handlers have written "exit 2", "exit 1".
//
// DOSBox 0.74 accepts but does not store a file's date and time set through a
// handle, nor attributes on a mounted host directory, and it enforces no
// sharing modes. Those behaviours are tested on Linux against the DOS facts;
// here the calls' register conventions are exercised, and that the platform
// layer turns DOSBox's simplified extended errors into DOS's.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "packed_text.h"
#include "platform/bios.h"
#include "platform/dos_file.h"
#include "platform/far_mem.h"
#include "platform/runtime.h"

namespace {

// Check results gather in these two counters, which start at zero and are shared by the groups of
// checks that kstpack_main runs in turn. The groups cover formatting, packed texts, strings, the
// near and far heaps, files, the dry run and the BIOS. A failure is printed and counted but does
// not stop the run, so a later FAIL line may follow from an earlier one. The file checks build on
// each other: a file made by one step is reopened, renamed and deleted by later ones. The totals
// are printed after the last check, and the exit status is 7 whatever they are.
int passed, failed;

void check(bool ok, const char *what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        rt_printf("FAIL %s\n", what);
    }
}

// The length test comes first because n - m is unsigned and would wrap when the tail is longer
// than the string.
bool ends_with(const char *s, const char *tail) {
    size_t n = strlen(s), m = strlen(tail);
    return n >= m && strcmp(s + n - m, tail) == 0;
}

void check_formats(void) {
    struct Case {
        const char *expected;
        int n;
    };
    char out[64];
    snprintf(out, sizeof out, "[%5d|%-4d|%d|%u|%ld|%lu]", 42, 7, -13, 65535u, -70000l,
             4000000000ul);
    check(strcmp(out, "[   42|7   |-13|65535|-70000|4000000000]") == 0, "format numbers");
    snprintf(out, sizeof out, "[%s|%6s|%-3s|%.2s|%c|%%|%x|%04X]", "ab", "cd", "e", "xyz", 'q', 255u,
             0xbeu);
    check(strcmp(out, "[ab|    cd|e  |xy|q|%|ff|00BE]") == 0, "format text");
    // A star takes its number from the argument before the value: precision 3 cuts "abcdef" to
    // "abc", width 4 pads 7 on the left, and width 3 with '-' pads 5 on the right.
    snprintf(out, sizeof out, "[%.*s|%*d|%-*u]", 3, "abcdef", 4, 7, 3, 5u);
    check(strcmp(out, "[abc|   7|5  ]") == 0, "format widths from arguments");
    // Room for 6 holds five characters and the closing zero, yet the result is 9, the length the
    // whole text would have had.
    int n = snprintf(out, 6, "%s", "truncated");
    check(n == 9 && strcmp(out, "trunc") == 0, "format truncation");
    // A width is a minimum, so the seven characters come out whole although 5 were asked for.
    snprintf(out, sizeof out, "%5d", -123456);
    check(strcmp(out, "-123456") == 0, "format wider than field");
}

// A packed text reads as the plain one: its conversions, "%%" and zeros
// kept, its pairs put out whole, a plain copy cut to its room.
void check_packed_texts(void) {
    char out[80];
    snprintf(out, sizeof out, PACKED_TEXT("cannot replace %s: %lu records, 100%% of the file%s"),
             "C:\\KST\\FIDO.CFG", 12ul, "; run again later");
    check(strcmp(out, "cannot replace C:\\KST\\FIDO.CFG: 12 records, 100% of the file; run "
                      "again later") == 0,
          "packed format");
    // A reference keeps the array type, so sizeof gives the packed size. The plain literal takes
    // 33 bytes: 16 + 1, 14 + 1, and the zero the compiler adds.
    constexpr const auto &words = PACKED_TEXT("invalid function\0file not found\0");
    check(sizeof words < sizeof "invalid function\0file not found\0", "words packed");
    char room[16];
    // Stepping over the first text with strlen works because packing keeps the zeros between texts
    // and puts none inside one.
    check(strcmp(rt_plain_text(words + strlen(words) + 1, room, sizeof room), "file not found") ==
              0,
          "packed words");
    // Room for 8 leaves seven characters and the zero, which is exactly "invalid".
    check(strcmp(rt_plain_text(words, room, 8), "invalid") == 0, "packed words cut to their room");
}

void check_strings(void) {
    char a[32];
    strcpy(a, "hello");
    strcat(a, ", world");
    check(strlen(a) == 12 && strcmp(a, "hello, world") == 0, "strcpy strcat");
    // In "hello, world" the letter o stands at 4 and 8, so a search from the front and one from
    // the back must differ.
    check(strchr(a, 'o') == a + 4 && strrchr(a, 'o') == a + 8 && !strchr(a, 'z'), "strchr");
    check(strstr(a, "world") == a + 7 && strncmp(a, "help", 3) == 0 && strcmp("a", "b") < 0,
          "strstr strncmp");
    // Copying in the wrong direction would read bytes already overwritten. Upwards, "hello" must
    // land whole behind the first h; the move back then leaves the old last o, giving "helloo".
    memmove(a + 1, a, 5); // overlapping, upwards
    check(memcmp(a, "hhello", 6) == 0, "memmove up");
    memmove(a, a + 1, 5); // overlapping, downwards
    check(memcmp(a, "helloo", 6) == 0, "memmove down");
    memset(a, 'x', 3);
    check(memcmp(a, "xxxloo", 6) == 0 && memchr(a, 'l', 6) == a + 3, "memset memchr");
    check(strnlen("abc", 2) == 2 && strcspn("abc;d", ";") == 3 && strspn("aab", "a") == 2,
          "strnlen strcspn");
}

void check_near_heap(void) {
    // The starting room is the measure for the rest: it cannot be had while two blocks are out,
    // and must be back in full once they are released.
    uint16_t before = near_free_size();
    check(before > 30000, "near heap has room");
    check(near_alloc(0) == nullptr, "zero-byte allocation gives null");
    char *a = static_cast<char *>(near_alloc(1000));
    char *b = static_cast<char *>(near_alloc(2000));
    check(a && b && (b >= a + 1000 || a >= b + 2000), "two blocks apart");
    memset(a, 1, 1000);
    memset(b, 2, 2000);
    check(near_alloc(before) == nullptr, "allocation beyond the room fails");
    near_release(a);
    near_release(b);
    check(near_free_size() == before, "released blocks merge back");
    // Equal free sizes could still mean scattered pieces; getting that many bytes at once shows
    // that they form one block.
    char *big = static_cast<char *>(near_alloc(before));
    check(big != nullptr, "the whole room in one block");
    near_release(big);
}

// Block fill and copy in a 200000-byte block: across segment boundaries, in
// more than one 32 KiB piece, to and from near memory, nothing beyond.
void check_far_blocks(FarPtr block) {
    // Guard bytes of 0x11 surround the fill. It covers 65000 to 66000, so 64999 and 66001 must
    // keep their value, and offset 65536 lies inside it.
    for (uint32_t i = 64990; i < 66010; ++i)
        far_poke8(far_add(block, i), 0x11);
    far_fill(far_add(block, 65000), 0x5A, 1001);
    bool filled =
        far_peek8(far_add(block, 64999)) == 0x11 && far_peek8(far_add(block, 66001)) == 0x11;
    for (uint32_t i = 65000; i < 66001; ++i)
        filled = filled && far_peek8(far_add(block, i)) == 0x5A;
    check(filled, "far fill across a segment boundary");

    // The source ends at 40000 and the target runs from 100001 to 140000, so they do not overlap.
    // The length is above 32768, which takes more than one piece, but still fits the 16-bit count.
    constexpr uint32_t FROM = 1, TO = 100001, LENGTH = 40000;
    // i * 7 alone repeats every 256 bytes; adding i / 251 makes data misplaced by a multiple of
    // 256 show up too.
    for (uint32_t i = 0; i < LENGTH; ++i)
        far_poke8(far_add(block, FROM + i), static_cast<uint8_t>(i * 7 + i / 251));
    far_poke8(far_add(block, TO + LENGTH), 0x22);
    far_copy(far_add(block, TO), far_add(block, FROM), static_cast<uint16_t>(LENGTH));
    bool copied = far_peek8(far_add(block, TO + LENGTH)) == 0x22;
    for (uint32_t i = 0; i < LENGTH; ++i)
        copied =
            copied && far_peek8(far_add(block, TO + i)) == static_cast<uint8_t>(i * 7 + i / 251);
    check(copied, "far copy in pieces across segment boundaries");

    char text[8] = "kstpack";
    char back[8] = {};
    // Offset 131070 is two bytes below 128 KiB, so the seven letters straddle that boundary. The
    // closing zero is not copied; back already holds it.
    far_copy(far_add(block, 131070), far_from_near(text), 7);
    far_copy(far_from_near(back), far_add(block, 131070), 7);
    check(strcmp(back, "kstpack") == 0, "far copy to and from near memory");
}

void check_far_heap(void) {
    FarPtr block = far_alloc(200000);
    check(!far_is_null(block), "far allocation of 200000 bytes");
    // The checks below write through the block, so they cannot go on without it.
    if (far_is_null(block)) return;
    // The odd step of 4099 puts words at even and odd offsets, the last at 196752, inside the
    // block.
    for (uint32_t i = 0; i < 200000; i += 4099)
        far_poke16(far_add(block, i), static_cast<uint16_t>(i));
    bool same = true;
    for (uint32_t i = 0; i < 200000; i += 4099)
        same = same && far_peek16(far_add(block, i)) == static_cast<uint16_t>(i);
    check(same, "far memory keeps what was written across segments");
    char near_text[4] = "abc";
    FarPtr alias = far_from_near(near_text);
    far_poke8(far_add(alias, 1), 'X');
    check(near_text[1] == 'X' && far_peek8(alias) == 'a', "far view of near memory");
    check_far_blocks(block);
    far_release(block);
    // In paragraphs, 0x200000 bytes are 131072, too many for a 16-bit count. The 0xF0000 tried
    // next are 61440, which fit one, so there the refusal has to come from the lack of memory.
    check(far_is_null(far_alloc(0)) && far_is_null(far_alloc(0x200000)), "impossible far sizes");
    check(far_is_null(far_alloc(0xF0000)), "more far memory than DOS has");
}

void check_files(void) {
    int16_t h = dos_create("RTTEST.DAT", 0);
    check(h >= 5, "create");
    check(dos_write(h, "0123456789", 10) == 10, "write");
    // In DOS a write of zero bytes sets the file's end at the current position: the ten bytes
    // become four.
    check(dos_seek(h, 4, DOS_SEEK_SET) == 4 && dos_write(h, "", 0) == 0, "cut by zero write");
    check(dos_seek(h, 0, DOS_SEEK_END) == 4, "length after cut");
    check(dos_set_file_time(h, 0x6000, 0x5A21) == 0, "set file time");
    check(dos_commit(h) == 0 && dos_close(h) == 0, "commit and close");
    h = dos_open("RTTEST.DAT", 0x20); // read, deny write
    char buffer[16] = {};
    check(h >= 5 && dos_read(h, buffer, sizeof buffer) == 4 && memcmp(buffer, "0123", 4) == 0,
          "read back");
    uint16_t time = 0, date = 0;
    // A DOS date keeps the year in its top bits, so later days compare greater. Accepting later
    // ones lets the check pass where the date set above was not stored.
    check(dos_get_file_time(h, &time, &date) == 0 && date >= 0x5A21, "file time");
    int16_t second = dos_dup(h);
    check(second > h && dos_seek(second, 1, DOS_SEEK_SET) == 1 && dos_seek(h, 0, DOS_SEEK_CUR) == 1,
          "dup shares the position");
    dos_close(second);
    dos_close(h);

    check(dos_rename("RTTEST.DAT", "RTTEST.NEW") == 0, "rename");
    uint8_t dta[DOS_FIND_RECORD_SIZE];
    // A search puts its result where the DTA points, so this must precede dos_find_first. The size
    // starts at byte 26 of the record and the name at byte 30.
    dos_set_dta(dta);
    check(dos_find_first("RTTEST.N*", 0x17) == 0 &&
              strcmp(reinterpret_cast<char *>(dta + 30), "RTTEST.NEW") == 0 && dta[26] == 4,
          "find first");
    uint16_t attributes = 0;
    // The mask lets the read-only bit be set or clear, since the set may be accepted without being
    // stored; other bits must be clear.
    check(dos_set_attributes("RTTEST.NEW", DOS_ATTR_READONLY) == 0 &&
              dos_get_attributes("RTTEST.NEW", &attributes) == 0 &&
              (attributes & ~(DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE)) == 0,
          "attributes");
    dos_set_attributes("RTTEST.NEW", 0);

    // Handles 0 to 4 are the standard devices: 15 opens fit, the 16th fails.
    int16_t handles[DOS_MAX_HANDLES];
    int opened = 0;
    for (; opened < DOS_MAX_HANDLES; ++opened) {
        handles[opened] = dos_open("RTTEST.NEW", 0x40); // read, deny none
        if (handles[opened] < 0) break;
    }
    DosExtendedError e{};
    // The extended error describes the latest failure, so it is read before the closes below make
    // further DOS calls.
    dos_get_extended_error(&e);
    check(opened == DOS_MAX_HANDLES - 5 && e.code == DOSERR_TOO_MANY_OPEN_FILES, "20 handles");
    while (opened > 0)
        dos_close(handles[--opened]);

    check(dos_delete("RTTEST.NEW") == 0, "delete");

    check(dos_open("NOSUCH.FIL", 0) == -1, "open of a missing file fails");
    dos_get_extended_error(&e);
    // DOSBox's own answers suggest a retry for every failure; the layer
    // passes DOS's on, which do not.
    check(e.code == DOSERR_FILE_NOT_FOUND && e.error_class == 8 && e.action == 3 && e.locus == 2,
          "extended error of a missing file");
    check(dos_find_first("NOSUCH.*", 0x17) == -1, "find first without a match");
    dos_get_extended_error(&e);
    check(e.code == DOSERR_NO_MORE_FILES && e.error_class == 8 && e.action == 3 && e.locus == 2,
          "extended error of no match");
}

// A dry run: the run sees its own changes, the disk keeps none of them.
void check_dry_run(void) {
    // Made before the dry run starts, so this file is really on the disk and can show at the end
    // that it was left alone.
    int16_t h = dos_create("DISK.DAT", 0);
    dos_write(h, "disk data", 9);
    dos_close(h);
    check(dos_set_dry_run(true) == 0, "dry run on");

    h = dos_open("DISK.DAT", 0x42); // read-write, deny none: taken in at the write
    char buffer[16] = {};
    check(dos_read(h, buffer, 4) == 4 && dos_write(h, "!", 1) == 1 && dos_close(h) == 0,
          "dry write to a disk file");
    DosExtendedError e{};
    h = dos_open("DISK.DAT", 0x40); // read, deny none: a sharing mode
    check(dos_delete("DISK.DAT") == -1, "dry delete of a file the run holds in a sharing mode");
    dos_get_extended_error(&e);
    check(e.code == DOSERR_SHARING_VIOLATION, "its extended error");
    dos_close(h);
    check(dos_create("NODIR\\NEW.DAT", 0) == -1, "dry create in a missing directory");
    dos_get_extended_error(&e);
    check(e.code == DOSERR_PATH_NOT_FOUND, "its extended error");
    h = dos_create("NEW.DAT", 0);
    // The twin shares the position of h: it stands at 10 after the write and finds the end at 4
    // after the cut.
    int16_t twin = dos_dup(h);
    check(dos_write(h, "0123456789", 10) == 10 && dos_seek(twin, 0, DOS_SEEK_CUR) == 10 &&
              dos_seek(h, 4, DOS_SEEK_SET) == 4 && dos_write(h, "", 0) == 0 &&
              dos_seek(twin, 0, DOS_SEEK_END) == 4,
          "dry file: shared position, cut by a zero write");
    // An overwrite at an odd offset keeps the bytes around it.
    check(dos_seek(h, 1, DOS_SEEK_SET) == 1 && dos_write(h, "ab", 2) == 2, "dry odd overwrite");
    dos_close(twin);
    dos_close(h);
    uint8_t dta[DOS_FIND_RECORD_SIZE];
    dos_set_dta(dta);
    check(dos_find_first("NEW.DAT", 0x17) == 0 && dta[26] == 4 &&
              strcmp(reinterpret_cast<char *>(dta + 30), "NEW.DAT") == 0,
          "dry file found");
    check(dos_rename("NEW.DAT", "DISK.DAT") == -1, "dry rename never replaces");
    dos_get_extended_error(&e);
    check(e.code == DOSERR_ACCESS_DENIED && e.error_class == 3, "its extended error");
    // The delete clears the name within the run, so the rename that was refused just before can
    // now succeed.
    check(dos_delete("DISK.DAT") == 0 && dos_find_first("DISK.DAT", 0x17) == -1 &&
              dos_open("DISK.DAT", 0) == -1,
          "dry delete hides the disk file");
    dos_get_extended_error(&e);
    check(e.code == DOSERR_FILE_NOT_FOUND, "a deleted file is not found");
    check(dos_rename("NEW.DAT", "DISK.DAT") == 0, "dry rename");
    h = dos_open("DISK.DAT", 0);
    check(dos_read(h, buffer, sizeof buffer) == 4 && memcmp(buffer, "0ab3", 4) == 0,
          "renamed file read back");
    dos_close(h);
    check(dos_set_attributes("DISK.DAT", DOS_ATTR_READONLY) == 0 &&
              dos_open("DISK.DAT", 0x01) == -1 && dos_delete("DISK.DAT") == -1,
          "dry read-only file refuses writes");

    // Ending the dry run drops its changes, the read-only attribute included: the name again gives
    // the nine bytes written at the start, without the "!".
    check(dos_set_dry_run(false) == 0, "dry run off");
    h = dos_open("DISK.DAT", 0);
    memset(buffer, 0, sizeof buffer);
    check(dos_read(h, buffer, sizeof buffer) == 9 && memcmp(buffer, "disk data", 9) == 0,
          "the disk kept its file");
    dos_close(h);
    check(dos_find_first("NEW.DAT", 0x17) == -1, "nothing created on the disk");
    dos_delete("DISK.DAT");
}

void check_bios(void) {
    uint32_t t0 = bios_ticks();
    uint32_t t1 = t0;
    // The spin limit turns a stopped timer into a failed check instead of an endless loop.
    for (uint32_t spins = 0; t1 == t0 && spins < 100000; ++spins) {
        cpu_spin(1000);
        t1 = bios_ticks();
    }
    check(t1 > t0 && t1 < 1573040, "the timer ticks");
    // The BIOS keeps the number of rows less one here, so 24 means 25 rows.
    check(bios_data_byte(0x84) >= 24, "rows byte");
    VideoRegs r{0x0F00, 0, 0, 0};
    bios_video(&r);
    // The call returns the mode in AL and the column count in AH, hence the mask.
    check((r.ax & 0xFF) == 3, "video mode 3");
}

void exit_first(void) {
    rt_printf("exit 1\n");
}
void exit_second(void) {
    rt_printf("exit 2\n");
}
void exit_filler(void) {}

} // namespace

int kstpack_main(int argc, char **argv) {
    check(argc == 3 && strcmp(argv[1], "a") == 0 && strcmp(argv[2], "b") == 0 && !argv[3],
          "command line");
    check(ends_with(argv[0], "\\RTTEST.EXE"), "argv[0] is the program path");
    const char *path = rt_getenv("PATH");
    check(path && strcmp(path, "C:\\ONE;C:\\TWO") == 0, "PATH");
    // PAT is the beginning of PATH, so a lookup that compares without requiring the '=' after the
    // name would wrongly find it.
    check(rt_getenv("PAT") == nullptr && rt_getenv("NOSUCHVAR") == nullptr, "missing variable");
    check_formats();
    check_packed_texts();
    check_strings();
    check_near_heap();
    check_far_heap();
    check_files();
    check_dry_run();
    check_bios();

    // Handlers run in reverse order of registration, so "exit 2" is printed before "exit 1".
    check(rt_atexit(exit_first) == 0 && rt_atexit(exit_second) == 0, "exit handlers");
    int added = 2;
    // The empty handler fills the table until it refuses: 30 more after the two above make 32.
    while (rt_atexit(exit_filler) == 0)
        ++added;
    check(added == 32, "the exit-handler table holds 32");
    rt_printf("%d passed, %d failed\n", passed, failed);
    return 7;
}
