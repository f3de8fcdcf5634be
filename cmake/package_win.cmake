# The Windows zip: `cpack -G ZIP` in the cross build makes kq57-VERSION-win64.zip, one folder
# of that name holding the programs, README, the copyright and the manual pages as text files
# that Notepad opens (CR LF lines). Included at the end of the top-level CMakeLists.txt for
# the Windows build, once every program target exists.

# kq57-sim and kq57-bench need pseudo-terminals: Linux only.
set(KQ57_INSTALLED_PROGRAMS kq57 kq57-state kq57-prog)
install(TARGETS ${KQ57_INSTALLED_PROGRAMS} RUNTIME DESTINATION .)

find_program(KQ57_GROFF groff REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/man_pages.cmake)
set(KQ57_WIN_TEXT_DIR ${CMAKE_BINARY_DIR}/win-text)
set(KQ57_WIN_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/win_text.cmake)
set(KQ57_WIN_TEXTS)
# kq57_win_text(INPUT NAME [GROFF]): INPUT as NAME in the zip, rendered if a manual page.
function(kq57_win_text input name)
    set(output ${KQ57_WIN_TEXT_DIR}/${name})
    set(render)
    if(ARGN)
        set(render -DGROFF=${KQ57_GROFF})
    endif()
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} ${render}
                -P ${KQ57_WIN_TEXT_SCRIPT}
        DEPENDS ${input} ${KQ57_WIN_TEXT_SCRIPT}
        COMMENT "Making ${name} for the zip")
    install(FILES ${output} DESTINATION .)
    set(KQ57_WIN_TEXTS ${KQ57_WIN_TEXTS} ${output} PARENT_SCOPE)
endfunction()

kq57_win_text(${CMAKE_SOURCE_DIR}/README.md README.txt)
kq57_win_text(${CMAKE_SOURCE_DIR}/cmake/deb/copyright COPYRIGHT.txt)
foreach(page ${KQ57_MAN_PAGES})
    get_filename_component(program ${page} NAME_WE)
    if(program IN_LIST KQ57_INSTALLED_PROGRAMS)
        kq57_win_text(${page} ${program}.txt GROFF)
    endif()
endforeach()
add_custom_target(kq57-win-texts ALL DEPENDS ${KQ57_WIN_TEXTS})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kq57)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kq57 developers")
set(CPACK_PACKAGE_FILE_NAME kq57-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
