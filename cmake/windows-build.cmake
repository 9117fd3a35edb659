# SPDX-License-Identifier: MIT
# Settings of the Windows build: one kstpack.exe that needs no runtime DLL
# beside the system's own (KERNEL32 and the C runtime every Windows has).
if(KSTPACK_SANITIZE OR KSTPACK_FUZZ)
  message(FATAL_ERROR "KSTPACK_SANITIZE and KSTPACK_FUZZ do not apply to the Windows build")
endif()
if(MSVC)
  # The C runtime linked in, as the mingw-w64 build links its own.
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  add_compile_definitions(_CRT_SECURE_NO_WARNINGS)
  add_compile_options(/FI${CMAKE_SOURCE_DIR}/src/platform/win32/msvc_compat.h)
else()
  # libstdc++, libgcc and winpthread linked in.
  add_link_options(-static)
  # mingw-w64's printf is the C runtime's unless asked for its own, which
  # knows %zu and %lld as the program's formats use them.
  add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
endif()
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
