# Installation and the Debian package: `cmake --install build [--prefix P]`, `cpack -G DEB`.
# Included at the end of the top-level CMakeLists.txt, once every program target exists.
include(GNUInstallDirs)

# The programs a user runs; tests, benchmark and fuzz targets stay in the build tree.
set(KQ57_INSTALLED_PROGRAMS kq57 kq57-state kq57-sim)
if(TARGET kq57-prog)
    list(APPEND KQ57_INSTALLED_PROGRAMS kq57-prog)
endif()
install(TARGETS ${KQ57_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages (man_pages.cmake), compressed as Debian installs them (gzip -9n: no name or
# time stamp, so the bytes depend on the text only). Every page is built, so the suite checks
# them all; a page is installed with its program.
find_program(KQ57_GZIP gzip REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/man_pages.cmake)
set(KQ57_MAN_ARCHIVES)
foreach(page ${KQ57_MAN_PAGES})
    get_filename_component(program ${page} NAME_WE) # kq57-sim
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${KQ57_GZIP} -9 -n -k -f ${page}
        DEPENDS ${page}
        COMMENT "Compressing manual page ${program}.1")
    list(APPEND KQ57_MAN_ARCHIVES ${page}.gz)
    if(program IN_LIST KQ57_INSTALLED_PROGRAMS)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endforeach()
add_custom_target(kq57-man ALL DEPENDS ${KQ57_MAN_ARCHIVES})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package, named kq57_<version>_<arch>.deb. Its Depends line comes from the
# binaries (dpkg-shlibdeps, from dpkg-dev), never from a hand-kept list.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kq57)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kq57 developers")
set(KQ57_PACKAGE_MAINTAINER "kq57 developers <kq57@packages.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${KQ57_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KQ57_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programming tool for KQ57-family pagers over a serial line")
# The long description in lines of at most 80 characters, as Debian asks.
set(KQ57_PACKAGE_TOOLS "kq57-state, which creates, shows and checks the\nstate file kq57.ovl")
if(TARGET kq57-prog)
    string(APPEND KQ57_PACKAGE_TOOLS
        ";\nkq57-prog, which reads, writes and verifies pagers from the command line")
endif()
set(CPACK_PACKAGE_DESCRIPTION
    "kq57 reads and writes the configuration memory of KQ57-family pagers through
a serial port or USB serial adapter. It shows the pager's settings as a
full-screen text form (title and welcome lines, passwords, four receive
addresses, baud rate, tone, LCD and over-the-air programming settings): F2
reads the pager, F3 writes the form and verifies it.
.
The package also holds ${KQ57_PACKAGE_TOOLS};
and kq57-sim, a pager simulator on a pseudo-terminal for demonstrations and
training.")
# What Debian asks of every package's documentation: the copyright in its machine-readable
# format, and the changelog (a native package's, in Debian's format), compressed as above.
set(KQ57_CHANGELOG ${CMAKE_BINARY_DIR}/deb/changelog)
configure_file(${CMAKE_SOURCE_DIR}/cmake/deb/changelog.in ${KQ57_CHANGELOG} @ONLY)
add_custom_command(OUTPUT ${KQ57_CHANGELOG}.gz
    COMMAND ${KQ57_GZIP} -9 -n -k -f ${KQ57_CHANGELOG}
    DEPENDS ${KQ57_CHANGELOG}
    COMMENT "Compressing the changelog")
add_custom_target(kq57-changelog ALL DEPENDS ${KQ57_CHANGELOG}.gz)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/deb/copyright ${KQ57_CHANGELOG}.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(KQ57_TESTS)
    add_subdirectory(tests/pkg)
endif()
