# SPDX-License-Identifier: MIT
# Compiler settings of the DOS build: g++ emitting real-mode code for a 386
# (-m16), freestanding, against the DOS runtime's own headers instead of the
# host's C and C++ libraries.
if(KSTPACK_SANITIZE)
  message(FATAL_ERROR "KSTPACK_SANITIZE does not apply to the DOS build")
endif()

set(CMAKE_ASM_COMPILER ${CMAKE_CXX_COMPILER})
enable_language(ASM)

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE KST_COMPILER_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(KST_OBJCOPY NAMES objcopy REQUIRED)

add_compile_options(
  -m16 -march=i386
  $<$<COMPILE_LANGUAGE:CXX>:-ffreestanding>
  $<$<COMPILE_LANGUAGE:CXX>:-fno-threadsafe-statics>
  $<$<COMPILE_LANGUAGE:CXX>:-fno-stack-protector>
  $<$<COMPILE_LANGUAGE:CXX>:-fcf-protection=none>
  $<$<COMPILE_LANGUAGE:CXX>:-fno-asynchronous-unwind-tables>
  $<$<COMPILE_LANGUAGE:CXX>:-fno-unwind-tables>
  $<$<COMPILE_LANGUAGE:CXX>:-ffunction-sections>
  $<$<COMPILE_LANGUAGE:CXX>:-fdata-sections>
  # 4-byte stack alignment: the stack shares the 64 KiB data segment.
  $<$<COMPILE_LANGUAGE:CXX>:-mpreferred-stack-boundary=2>
  # Static data aligned as its type needs, not arrays of 32 bytes or more to
  # 32 (GCC's default, for cache lines): the padding cost about 700 bytes of
  # the program's file and data segment, where a 386 gains nothing by it.
  $<$<COMPILE_LANGUAGE:CXX>:-malign-data=abi>
  # Up to three arguments in registers, and the callee pops the rest (but
  # for variadic calls): fewer pushes and no stack adjustment after each of
  # the program's calls. The assembly's entries keep the plain convention
  # (DOS_ASM_CALL, src/platform/dos/dos_host.h).
  $<$<COMPILE_LANGUAGE:CXX>:-mregparm=3>
  $<$<COMPILE_LANGUAGE:CXX>:-mrtd>
  # The least code (-Oz, not -Os). The link keeps each function at the
  # level of its compile; one level for all, since -Os kept for the hot
  # loops alone stopped inlining between the two kinds and made the
  # program larger than -Os throughout. Tuned as for a Pentium, whose
  # choices of instructions are the shortest here: it lets the compiler
  # keep 16-bit arithmetic in 16 bits, which in real mode needs no prefix
  # (without that, -mtune-ctrl=^himode_math, the gain is gone). The code
  # still runs on a 386 (-march=i386). Together 656 bytes less than -Os
  # tuned for the 386, and the largest tree packs as fast: bench/dos-pack
  # 134 and 142 ticks before, 135 and 142 after; bench/dos-pack-rig 4,031
  # and 4,558 before, 3,948 and 4,570 after (docs/dos-build.md, "Memory").
  $<$<COMPILE_LANGUAGE:CXX>:-Oz>
  $<$<COMPILE_LANGUAGE:CXX>:-mtune=pentium>
  # No frame pointer, which -Os does not imply for -m16: in 16-bit code each
  # function's frame set-up and its prefixed EBP-relative accesses cost
  # about 3 KB of the 64 KiB code segment and time on every call, and EBP
  # becomes one more register. Nothing reads frames: the assembly saves EBP
  # itself (intcall.S).
  $<$<COMPILE_LANGUAGE:CXX>:-fomit-frame-pointer>
  -fno-pic -fno-pie
  -nostdinc
  $<$<COMPILE_LANGUAGE:CXX>:-nostdinc++>
  "SHELL:-isystem ${CMAKE_SOURCE_DIR}/src/platform/dos/include"
  "SHELL:-isystem ${KST_COMPILER_INCLUDE}")

# Optimised across the whole program at the link (link-time optimisation):
# the program must fit its size (src/platform/dos/kstpack.ld), and this is
# about a sixth of its code, calls between layers made direct and a layer's
# one-line passes folded into their callers. The link optimises for size
# as the compiles do, with the points-to analysis across the program
# (-fipa-pta: about 250 bytes of code, loads and stores it can prove
# needless). IPA-SRA is left out: the copies of functions with
# their parameters split that it makes take more room than they save here.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-ipa-sra> $<$<COMPILE_LANGUAGE:CXX>:-fipa-pta>)
add_link_options(-Oz -mtune=pentium -fomit-frame-pointer -fno-ipa-sra -ffunction-sections -fdata-sections
                 -malign-data=abi -mregparm=3 -mrtd -fipa-pta)
