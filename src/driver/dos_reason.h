// SPDX-License-Identifier: MIT
// The causes of a failure, in the words a sysop reads on stderr, and whether
// a cause passes by itself. One table for the three programs: every DOS
// extended error code from 1 to 88, every condition of the file layer and
// every critical-error code, so that no two causes share a line.
#pragma once

#include <cstdint>

#include "filelayer/file_ops.h"

// The last DOS extended error code the table words; DOS 4 defines none
// beyond.
constexpr uint16_t CAUSE_LAST_DOS_CODE = 88;
// The critical-error codes the table words one by one (00h to 0Fh); a higher
// one, which DOS never raises, is a critical error as any other.
constexpr uint8_t CAUSE_LAST_CRITICAL = 0x0F;

// The words for the cause, e.g. "sharing violation", "disk full", "write
// protected" (for critical error 00h, to which reason_words adds "(critical
// error)"); null for a DOS code that DOS reserves or does not define (the
// caller shows the number).
const char *cause_words(FileCause cause);
// True for a cause that passes by itself, so that running again later
// helps: another program holding a file or a lock, SHARE's full table, a
// network that is busy or paused, a critical error that may pass
// (critical_may_pass). Every other cause lasts until someone acts.
bool cause_passes(FileCause cause);
// Whether DOS reserves the code (DOS 4 gives it no meaning).
bool cause_reserved(uint16_t code);
// The words for a reason of dos_get_refusal, e.g. "a symbolic link"; null
// for none.
const char *dos_refusal_reason(uint8_t reason);
