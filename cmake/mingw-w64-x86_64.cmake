# SPDX-License-Identifier: MIT
# Cross-building the Windows program (x86-64) from Linux with mingw-w64's
# POSIX-threads compiler; the test programs run under wine
# (CMAKE_CROSSCOMPILING_EMULATOR, set by the Windows build's tests).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KST_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KST_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KST_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KST_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KST_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(KSTPACK_PLATFORM windows CACHE STRING "Platform layer to build against: linux, dos or windows")
