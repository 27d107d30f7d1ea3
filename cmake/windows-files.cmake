# Installs what the Windows folder holds beside the programs: the example ship, and the
# README, the changes and the manual page as text files with CRLF line ends (Windows editors
# show a file with bare LF ends as one long line, or with its line ends dropped).
# Run by `cmake --install` of the Windows build, with KW_SOURCE_DIR set.
set(dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

set(ship "${KW_SOURCE_DIR}/examples/ship.lwo")
if(NOT EXISTS "${ship}")
  message(FATAL_ERROR "${ship} is written by the Linux build: build it first (make build)")
endif()
file(INSTALL "${ship}" DESTINATION "${dest}")

find_program(KW_GROFF groff)
if(NOT KW_GROFF)
  message(FATAL_ERROR "The manual as text is rendered with groff: apt-get install groff")
endif()
# Plain ASCII: no escape sequences, no overstriking for bold or underline.
execute_process(
  COMMAND "${KW_GROFF}" -man -Tascii -P-c -P-b -P-o -P-u "${KW_SOURCE_DIR}/docs/keelwright.1"
  OUTPUT_VARIABLE manual RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render docs/keelwright.1")
endif()
file(READ "${KW_SOURCE_DIR}/README.md" readme)
file(READ "${KW_SOURCE_DIR}/CHANGELOG.md" changelog)

foreach(name README CHANGELOG MANUAL)
  string(TOLOWER "${name}" var)
  string(REPLACE "\r\n" "\n" text "${${var}}")
  string(REPLACE "\n" "\r\n" text "${text}")
  message(STATUS "Installing: ${dest}/${name}.txt")
  file(WRITE "${dest}/${name}.txt" "${text}")
endforeach()
