# SPDX-License-Identifier: MIT
# The Windows zip (cpack -G ZIP in the build directory): kstpack.exe at
# the top, with the README and the manual page as text files and the
# nightly batch file, all with CR LF line ends, as Windows' tools expect.
find_program(KST_GROFF groff)
set(KST_TEXT_DIR ${CMAKE_BINARY_DIR}/text)
file(MAKE_DIRECTORY ${KST_TEXT_DIR})
set(KST_README_TEXT ${KST_TEXT_DIR}/README.txt)
set(KST_MAN_TEXT ${KST_TEXT_DIR}/kstpack.txt)
set(KST_CRLF ${CMAKE_SOURCE_DIR}/packaging/crlf.cmake)
add_custom_command(OUTPUT ${KST_README_TEXT}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/README.md -DOUT=${KST_README_TEXT} -P ${KST_CRLF}
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${KST_CRLF} VERBATIM)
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
# The Task Scheduler's batch file of the README's example.
set(KST_NIGHTLY ${KST_TEXT_DIR}/kstpack-nightly.cmd)
add_custom_command(OUTPUT ${KST_NIGHTLY}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/packaging/windows/kstpack-nightly.cmd
          -DOUT=${KST_NIGHTLY} -P ${KST_CRLF}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/windows/kstpack-nightly.cmd ${KST_CRLF} VERBATIM)
add_custom_target(kst_windows_text ALL DEPENDS ${KST_README_TEXT} ${KST_MAN_TEXT} ${KST_NIGHTLY})
install(FILES ${KST_README_TEXT} ${KST_MAN_TEXT} ${KST_NIGHTLY} DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_PACKAGE_NAME kstpack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
