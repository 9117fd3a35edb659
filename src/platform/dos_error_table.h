// SPDX-License-Identifier: MIT
// The answers DOS with SHARE gives to get extended error (AH=59h): one table
// for every implementation of the DOS services. The triples are DOS 3.3's
// reference tables; every one that the error probe meets was measured the
// same on MS-DOS 4.00, with SHARE and without (tests/dos/run-realdos.sh).
#pragma once

#include <cstdint>

#include "platform/dos_file.h"

// DOS's class, action and locus for the extended error code; a code DOS has
// no entry for answers as a general failure does.
DosExtendedError dos_error_answer(uint16_t code);

// The answer as DOS gives it. DOS's classes, actions and loci all start at
// 1; an answer with a 0 among them (DOSBox answers locus 0 always, class 0
// for most codes and action 1, retry, for every code) is not DOS's, and gets
// the table's class, action and locus for its code.
DosExtendedError dos_error_as_dos(DosExtendedError answer);
