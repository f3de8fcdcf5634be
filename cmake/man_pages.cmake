# The manual pages: hand-written roff in man/, the version and date filled in, as
# ${KQ57_MAN_DIR}/PROGRAM.1. KQ57_MAN_PAGES lists them, one per file in man/; the Debian
# package (install.cmake) compresses them, the Windows zip (package_win.cmake) renders them.
string(TIMESTAMP KQ57_MAN_DATE "%Y-%m-%d" UTC)
set(KQ57_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(GLOB KQ57_MAN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1.in)
set(KQ57_MAN_PAGES)
foreach(source ${KQ57_MAN_SOURCES})
    get_filename_component(name ${source} NAME) # kq57-sim.1.in
    string(REGEX REPLACE "\\.1\\.in$" "" program ${name})
    configure_file(${source} ${KQ57_MAN_DIR}/${program}.1 @ONLY)
    list(APPEND KQ57_MAN_PAGES ${KQ57_MAN_DIR}/${program}.1)
endforeach()
