// SPDX-License-Identifier: MIT
// Included first in every file of a Visual C++ build (cmake/windows-build.cmake):
// the format checks that g++ and clang make of the printf-like calls have no
// Visual C++ spelling, so the attribute is dropped there.
#pragma once

#define __attribute__(x)
