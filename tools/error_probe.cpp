// SPDX-License-Identifier: MIT
// ERRPROBE.EXE (and error_probe on Linux): makes DOS file services fail in
// known ways and prints, for each failure, what get extended error (AH=59h)
// answers as the system gives it and as the program's platform layer passes
// it on, as "what: system CODE/CLASS/ACTION/LOCUS, layer CODE/CLASS/ACTION/
// LOCUS". Run it in an empty directory; it leaves PROBE.TXT and the
// directory PROBE behind. It shows how a DOS (or an emulator of one)
// answers, beside the answers the program relies on; on Linux the system is
// the platform layer itself, so the real-DOS suite can hold the two side by
// side.
#include "error_probe.h"

#include <cstdint>

#include "platform/dos_file.h"
#include "platform/dos_system.h"
#include "platform/runtime.h"

namespace {

void show(const char *what, int32_t result) {
    if (result != -1) {
        rt_printf("%s: did not fail\n", what);
        return;
    }
    DosExtendedError raw = probe_system_answer();
    DosExtendedError layer;
    dos_get_extended_error(&layer);
    rt_printf("%s: system %u/%u/%u/%u, layer %u/%u/%u/%u\n", what, raw.code, raw.error_class,
              raw.action, raw.locus, layer.code, layer.error_class, layer.action, layer.locus);
}

// Closes the handle a call that should fail got: its answer, as -1 or 0.
int32_t close_after(int16_t handle) {
    if (handle < 0) return -1;
    dos_close(handle);
    return 0;
}

// A change of directory's answer (0 or DOS's code) as a call's: -1 or 0.
int32_t changed(uint16_t error) {
    return error ? -1 : 0;
}

} // namespace

int kstpack_main(int, char **) {
    // A conflict that DOS raises as a critical error fails at once instead
    // of asking the console.
    dos_install_fail_handler();
    int16_t h = dos_create("PROBE.TXT", 0);
    if (h >= 0) dos_close(h);
    probe_make_directory("PROBE");
    uint8_t dta[DOS_FIND_RECORD_SIZE];
    dos_set_dta(dta);
    char buffer[4];
    show("open of a missing file", dos_open("NONE.TXT", 0));
    show("open in a missing directory", dos_open("NODIR\\NONE.TXT", 0));
    show("open with access 3", dos_open("PROBE.TXT", 0x03));
    show("open of a directory", dos_open("PROBE", 0));
    show("open on a drive that is not there", dos_open("Q:\\NONE.TXT", 0));
    show("create in a missing directory", dos_create("NODIR\\NEW.TXT", 0));
    show("create new over an existing file", dos_create_new("PROBE.TXT", 0));
    show("open through a file named as a directory", dos_open("PROBE.TXT\\NONE.TXT", 0));
    show("create through a file named as a directory", dos_create("PROBE.TXT\\NEW.TXT", 0));
    show("find first through a file named as a directory", dos_find_first("PROBE.TXT\\*.*", 0));
    show("delete through a file named as a directory", dos_delete("PROBE.TXT\\NONE.TXT"));
    show("read of a handle never opened", dos_read(19, buffer, 1));
    show("close of a handle never opened", dos_close(19));
    h = dos_open("PROBE.TXT", 0);
    show("seek with origin 3", dos_seek(h, 0, 3));
    dos_close(h);
    show("find first without a match", dos_find_first("*.XYZ", 0));
    show("delete of a missing file", dos_delete("NONE.TXT"));
    show("delete of a directory", dos_delete("PROBE"));
    show("rename onto an existing entry", dos_rename("PROBE.TXT", "PROBE"));
    show("rename of a missing file", dos_rename("NONE.TXT", "OTHER.TXT"));
    show("set the volume bit", dos_set_attributes("PROBE.TXT", DOS_ATTR_VOLUME));
    // A read-only file is renamed (and made writable and removed again).
    h = dos_create("PROBE.RO", DOS_ATTR_READONLY);
    if (h >= 0) dos_close(h);
    show("rename of a read-only file", dos_rename("PROBE.RO", "PROBE.RW"));
    dos_set_attributes("PROBE.RO", 0);
    dos_set_attributes("PROBE.RW", 0);
    dos_delete("PROBE.RO");
    dos_delete("PROBE.RW");
    show("create on a drive that is not there", dos_create("Q:\\NEW.TXT", 0));
    show("delete on a drive that is not there", dos_delete("Q:\\NONE.TXT"));
    show("rename on a drive that is not there", dos_rename("Q:\\NONE.TXT", "Q:\\OTHER.TXT"));
    show("find first on a drive that is not there", dos_find_first("Q:\\*.*", 0));
    uint16_t attributes;
    show("get attributes on a drive that is not there",
         dos_get_attributes("Q:\\NONE.TXT", &attributes));
    // Paths as the kernel reads them: a doubled separator, trailing dots,
    // wildcards where a name is opened, a network (UNC) path, a drive's root.
    h = dos_create("PROBE\\IN.TXT", 0);
    if (h >= 0) dos_close(h);
    h = dos_create("NOEXT", 0);
    if (h >= 0) dos_close(h);
    show("open with a doubled separator", close_after(dos_open("PROBE\\\\IN.TXT", 0)));
    show("open of a name and extension with a trailing dot",
         close_after(dos_open("PROBE.TXT.", 0)));
    show("open of a name with a trailing dot and no extension", close_after(dos_open("NOEXT.", 0)));
    show("open of a name with two trailing dots", close_after(dos_open("NOEXT..", 0)));
    show("open with a wildcard in the name", close_after(dos_open("PROBE.T?T", 0)));
    show("open with a wildcard in a directory", close_after(dos_open("PRO*\\IN.TXT", 0)));
    show("open of a network path", close_after(dos_open("\\\\SERVER\\SHARE\\IN.TXT", 0)));
    show("open of a name with a second dot", close_after(dos_open("PROBE.T.T", 0)));
    show("create with a wildcard in the name", close_after(dos_create("NEW?.TXT", 0)));
    show("delete with a wildcard in the name", dos_delete("NONE?.TXT"));
    uint16_t found_attributes;
    show("get attributes with a wildcard in the name",
         dos_get_attributes("PROBE.T?T", &found_attributes));
    show("create with a doubled separator", close_after(dos_create("PROBE\\\\NEW.TXT", 0)));
    // With SHARE: a file held deny-all, then met by each kind of call.
    h = dos_open("PROBE.TXT", 0x12);
    show("open deny-none of a file held deny-all", dos_open("PROBE.TXT", 0x40));
    show("open in compatibility mode of a file held deny-all", dos_open("PROBE.TXT", 0x00));
    show("create over a file held deny-all", dos_create("PROBE.TXT", 0));
    show("delete of a file held deny-all", dos_delete("PROBE.TXT"));
    show("rename of a file held deny-all", dos_rename("PROBE.TXT", "OTHER.TXT"));
    show("set attributes of a file held deny-all", dos_set_attributes("PROBE.TXT", 0));
    dos_close(h);
    // One's own compatibility-mode open: the name operation closes it.
    h = dos_open("PROBE.TXT", 0x02);
    if (dos_set_attributes("PROBE.TXT", 0) == 0)
        show("write after an attribute change of the file held", dos_write(h, "x", 1));
    dos_close(h);
    // Last, as they move the current directory.
    show("change to a directory with a trailing separator",
         changed(dos_change_directory("C:PROBE\\")));
    show("change to a drive's root", changed(dos_change_directory("C:\\")));
    return 0;
}
