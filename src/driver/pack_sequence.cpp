// SPDX-License-Identifier: MIT
// The one order of a pack, for the program and for every test, sweep and
// fuzzer that drives it: hold, recount, scan, the store's read-error check,
// settle, the conference files checked unchanged, pack.
#include "driver/pack_sequence.h"

#include "confstore/conf_store.h"
#include "driver/conf_bitmap.h"
#include "driver/failure_report.h"
#include "driver/fido_scan.h"
#include "platform/dos_file.h"
#include "platform/runtime.h"

namespace {

// The pack step once the scan is done: the pack, unless what the store read
// cannot be trusted for it, its records counted in counts. 0, or -1 when a
// pack that was due did not replace the Fido file (said on stderr).
int16_t pack_if_sound(uint16_t conferences, const char *fido_path, ConfBitmap *bitmap,
                      FidoInput *input, int32_t unsure, PackCounts *counts) {
    const char *unread = nullptr;
    if (conf_read_error(&unread)) {
        // A conference the store could not read looks deleted, and the pack
        // would drop its records: better no pack than a wrong one.
        report_failure("read", unread, failure_of_cause(conf_read_cause()));
        return -1;
    }
    int16_t due = fido_input_settle(fido_path, input);
    if (due < 0) return -1;
    // A host that saved a conference file during the scan (cut, then the
    // rest written back) leaves marks read half from each: no pack on them.
    const char *changed = nullptr;
    int16_t same = due ? conf_unchanged(&changed) : int16_t{DOS_FILE_SAME};
    if (same < 0) {
        report_failure("look again at", changed, failure_left_at(changed));
        return -1;
    }
    if (same != DOS_FILE_SAME) {
        report_line("cannot pack %s: %s changed while it was scanned; run again later", fido_path,
                    changed);
        return -1;
    }
    if (unsure == FIDO_SCAN_ALL_SURE)
        return due ? pack_fido_input(conferences, bitmap, fido_path, input, counts) : 0;
    // Nothing to drop records from: the short file is only named.
    if (due == 0) {
        warn_short_add_file(conferences, conf_count(), conf_add_count());
        return 0;
    }
    report_short_add_refusal(fido_path, conf_add_count(), static_cast<uint32_t>(unsure));
    return -1;
}

// Scan and pack with the store open, the Fido file held in input: 0, or -1
// when the bitmap could not be had or the Fido file was not replaced.
int16_t scan_and_pack(uint16_t conferences, bool fido, const char *fido_path, FidoInput *input,
                      PackCounts *counts) {
    ConfBitmap bitmap;
    if (bitmap_alloc(&bitmap, conferences) < 0) {
        rt_printf("Unable to allocate memory\n");
        // Only line 108's 65535 gives a count of 0: the 16-bit count wrapped.
        uint32_t wanted = conferences ? conferences : 65536u;
        report_line("cannot allocate the conference bitmap for %u conferences: "
                    "insufficient memory; fix this first",
                    static_cast<unsigned>(wanted));
        return -1;
    }
    if (fido && conf_read_error(nullptr) == 0)
        warn_cut_main_file(conferences, conf_count(), conf_main_cut());

    rt_printf("\nscanning conference configuration...");
    conf_begin_scan(); // what the bitmap left of the near heap
    // The line just written leaves DOS's buffers unwritten, which would make
    // each sector the scan reads cost a search of them all.
    rt_settle_disk_buffers();
    int32_t unsure = mark_fido_conferences(&bitmap, conferences, conf_add_count());
    conf_end_scan(); // the scan's buffers are the pack's now
    // A conference past the end of CNAMES.ADD that CNAMES.@@@ names and
    // flags may be a Fido conference that lost the rest of its record: a
    // pack that is due is refused for it; otherwise the short file is named
    // before any record goes.
    bool readable = conf_read_error(nullptr) == 0; // the scan's reads included
    if (fido && readable && unsure == FIDO_SCAN_ALL_SURE)
        warn_short_add_file(conferences, conf_count(), conf_add_count());
    rt_printf("\npacking the fido configuration file...");
    // Every failure from here on leaves the Fido file as it was (status 1);
    // its line says whether the next run can do better.
    report_advice_on(true);
    int16_t packed =
        fido ? pack_if_sound(conferences, fido_path, &bitmap, input, unsure, counts) : 0;
    if (!fido) note_fido_off();
    report_advice_on(false);
    rt_printf("\ndone.\n");
    bitmap_release(&bitmap);
    return packed;
}

} // namespace

int16_t pack_fido_config(uint16_t num_conferences, uint8_t fido_enabled,
                         const char *fido_config_path, PackCounts *counts) {
    // Held from here until its replacement; the store counts and reads its
    // files anew once it is held, so that the conferences scanned are those
    // of the host as the Fido file stands, however long its open waited.
    FidoInput input;
    fido_input_hold(fido_enabled, fido_config_path, &input);
    if (input.state == FIDO_INPUT_OPEN) conf_recount();
    int16_t result =
        scan_and_pack(num_conferences, fido_enabled != 0, fido_config_path, &input, counts);
    fido_input_close(&input);
    return result;
}
