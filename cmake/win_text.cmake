# A text file for Windows, in script mode:
#   cmake -DINPUT=FILE -DOUTPUT=FILE [-DGROFF=PATH] -P win_text.cmake
# With GROFF, INPUT is a manual page rendered as plain text (no overstrikes for bold or
# underline, which Notepad would show as backspaces); lines end in CR LF either way.
if(GROFF)
    execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${INPUT}
        OUTPUT_VARIABLE text ERROR_VARIABLE problems RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR problems)
        message(FATAL_ERROR "groff could not render ${INPUT}: ${problems}")
    endif()
else()
    file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
