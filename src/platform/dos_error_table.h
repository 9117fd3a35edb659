// The answers DOS 3.3 with SHARE gives to get extended error (AH=59h): one
// table for every implementation of the DOS services.
#pragma once

#include <cstdint>

#include "platform/dos_file.h"

// DOS's class, action and locus for the extended error code; a code DOS has
// no entry for answers as a general failure does.
DosExtendedError dos_error_answer(uint16_t code);
