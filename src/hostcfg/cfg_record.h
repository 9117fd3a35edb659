// SPDX-License-Identifier: MIT
// Reading lines 2 to 323 of KESTRAN.DAT into host_config, with the host's
// fix-ups of the values read.
#pragma once

// Reads lines 2 to 323 from host_config_file (open, positioned at line 2, with
// host_config cleared and its version filled), applies the fix-ups, closes the
// file and applies the file-date rule to flag_205.
void cfg_read_record(void);
