// SPDX-License-Identifier: MIT
// ERRPROBE.EXE: makes DOS file services fail in known ways and prints, for
// each failure, what get extended error (AH=59h) answers as the system gives
// it and as the program's platform layer passes it on, as
// "what: system CODE/CLASS/ACTION/LOCUS, layer CODE/CLASS/ACTION/LOCUS".
// Run it in an empty directory; it leaves PROBE.TXT and the directory PROBE
// behind. It shows how a DOS (or an emulator of one) answers, beside the
// answers of DOS 3.3 with SHARE that the program relies on.
#include <cstdint>

#include "platform/dos/dos_host.h"
#include "platform/dos_file.h"
#include "platform/runtime.h"

namespace {

// The answer as the system gives it, straight from INT 21h AH=59h.
DosExtendedError system_answer(void) {
    DosRegs r;
    dos_regs_init(&r, 0x5900);
    dos_int21(&r);
    return DosExtendedError{r.ax, static_cast<uint8_t>(r.bx >> 8), static_cast<uint8_t>(r.bx),
                            static_cast<uint8_t>(r.cx >> 8)};
}

void show(const char *what, int32_t result) {
    if (result != -1) {
        rt_printf("%s: did not fail\n", what);
        return;
    }
    DosExtendedError raw = system_answer();
    DosExtendedError layer;
    dos_get_extended_error(&layer);
    rt_printf("%s: system %u/%u/%u/%u, layer %u/%u/%u/%u\n", what, raw.code, raw.error_class,
              raw.action, raw.locus, layer.code, layer.error_class, layer.action, layer.locus);
}

int16_t make_directory(const char *path) {
    DosRegs r;
    dos_regs_init(&r, 0x3900);
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(path));
    return dos_int21(&r) ? -1 : 0;
}

} // namespace

int kstpack_main(int, char **) {
    int16_t h = dos_create("PROBE.TXT", 0);
    if (h >= 0) dos_close(h);
    make_directory("PROBE");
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
    return 0;
}
