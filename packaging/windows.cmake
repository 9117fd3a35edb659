# SPDX-License-Identifier: MIT
# The Windows zip (cpack -G ZIP in the build directory): one folder,
# kstpack-VERSION-windows-x86_64, with kstpack.exe, the Windows README, the
# manual page and docs/windows.md as text files, the nightly batch file and
# the licence, every text with CR LF line ends, as Windows' tools expect.
find_program(KST_GROFF groff)
set(KST_TEXT_DIR ${CMAKE_BINARY_DIR}/text)
file(MAKE_DIRECTORY ${KST_TEXT_DIR})
set(KST_README_TEXT ${KST_TEXT_DIR}/README.txt)
set(KST_MAN_TEXT ${KST_TEXT_DIR}/kstpack.txt)
set(KST_CRLF ${CMAKE_SOURCE_DIR}/packaging/crlf.cmake)
# The texts that go in as they are written, with CR LF: the README of the
# Windows program (not the developers' README.md, whose commands are
# Linux's), the Windows guide and the licence.
set(KST_WINDOWS_TEXTS
  ${CMAKE_SOURCE_DIR}/packaging/windows/README.txt ${KST_README_TEXT}
  ${CMAKE_SOURCE_DIR}/docs/windows.md ${KST_TEXT_DIR}/windows.txt
  ${CMAKE_SOURCE_DIR}/LICENSE ${KST_TEXT_DIR}/LICENSE.txt
  ${CMAKE_SOURCE_DIR}/packaging/windows/kstpack-nightly.cmd ${KST_TEXT_DIR}/kstpack-nightly.cmd)
set(KST_TEXT_OUTPUTS "")
while(KST_WINDOWS_TEXTS)
  list(POP_FRONT KST_WINDOWS_TEXTS source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${output} -P ${KST_CRLF}
    DEPENDS ${source} ${KST_CRLF} VERBATIM)
  list(APPEND KST_TEXT_OUTPUTS ${output})
endwhile()
if(KST_GROFF)
  # Plain text: no bold or underline by overstriking, no colour.
  add_custom_command(OUTPUT ${KST_MAN_TEXT}
    COMMAND ${KST_GROFF} -man -Tascii -P-c -P-b -P-u ${CMAKE_SOURCE_DIR}/man/kstpack.1 > ${KST_MAN_TEXT}.lf
    COMMAND ${CMAKE_COMMAND} -DIN=${KST_MAN_TEXT}.lf -DOUT=${KST_MAN_TEXT} -P ${KST_CRLF}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/kstpack.1 ${KST_CRLF} VERBATIM)
else()
  # Without groff the page goes in as its source, which reads as text too.
  add_custom_command(OUTPUT ${KST_MAN_TEXT}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/man/kstpack.1 -DOUT=${KST_MAN_TEXT} -P ${KST_CRLF}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/kstpack.1 ${KST_CRLF} VERBATIM)
endif()
add_custom_target(kst_windows_text ALL DEPENDS ${KST_TEXT_OUTPUTS} ${KST_MAN_TEXT})
install(FILES ${KST_TEXT_OUTPUTS} ${KST_MAN_TEXT} DESTINATION .)

set(CPACK_PACKAGE_NAME kstpack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
# One folder, so that unpacking the zip makes no mess of the directory it
# is unpacked in.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
