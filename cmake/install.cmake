# Installing: the three programs, their man pages, the examples and the
# manual. `cmake --install build` (prefix /usr/local, or --prefix), or a
# Debian package through CPack: `cpack -G DEB` in the build directory.
# One place for install rules; add a document or a page with a line here.
include(GNUInstallDirs)

# Man pages from each program's --help text (cmake/make_man.cmake).
set(TV_MAN_SUMMARY_tolvane "run a door script for a PCBoard caller")
set(TV_MAN_SUMMARY_pagemill "print the interpreter's manual on a printer or into a file")
set(TV_MAN_SUMMARY_boardkit "a PCBoard stand-in: boards, callers, BBS host drop files and telnet callers")
set(TV_PROGRAMS tolvane pagemill boardkit)
set(TV_MAN_PAGES "")
foreach(prog IN LISTS TV_PROGRAMS)
  if(NOT TARGET ${prog})
    continue()
  endif()
  set(others ${TV_PROGRAMS})
  list(REMOVE_ITEM others ${prog})
  string(REPLACE ";" "," others "${others}")
  set(page ${CMAKE_BINARY_DIR}/man/${prog}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env TV_CONSOLE=none ${CMAKE_COMMAND}
            -DPROGRAM=$<TARGET_FILE:${prog}> -DNAME=${prog} "-DSUMMARY=${TV_MAN_SUMMARY_${prog}}"
            -DVERSION=${PROJECT_VERSION} "-DSEE_ALSO=${others}" -DOUT=${page}
            -P ${CMAKE_SOURCE_DIR}/cmake/make_man.cmake
    DEPENDS ${prog} ${CMAKE_SOURCE_DIR}/cmake/make_man.cmake
    COMMENT "Man page ${prog}(1)"
    VERBATIM)
  list(APPEND TV_MAN_PAGES ${page})
  install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${TV_MAN_PAGES})
install(FILES ${TV_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The notes and the examples (the script manual and its page: docs/CMakeLists.txt).
file(GLOB TV_DOCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${TV_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN ".git*" EXCLUDE)

# The Debian package: its library dependencies found by dpkg-shlibdeps,
# the terminal descriptions the sysop console may need recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tolvane maintainers <tolvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PCBoard door script interpreter, manual printer and board stand-in")
set(CPACK_PACKAGE_DESCRIPTION
    "tolvane runs door scripts for PCBoard 14.5 boards on Linux, under a modern BBS host\n(DOOR32.SYS, DOOR.SYS, DORINFO1.DEF) or on its own for telnet callers (boardkit serve);\npagemill prints its manual.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ncurses-term")
set(CPACK_STRIP_FILES ON)
include(CPack)
