#!/bin/bash
# The Windows programs import only kernel32, advapi32 and the C library, and name no library
# that loads user32 for a LoadLibrary either. A console program that has user32 loaded
# (directly, or through a library such as SetupAPI, gdi32 or shell32) gets no log-off or
# shutdown event, and the hold of a session in F3 rests on them; a port's facts come from the
# registry (platform/win/serial_win_facts.cpp).
#   test_imports.sh OBJDUMP WIN_BUILD
set -u
objdump=$1 build=$2
allowed='^(KERNEL32|ADVAPI32|msvcrt)\.dll$'
# Libraries that are or load user32, named in the program's text (narrow or UTF-16).
windowed='\b(user32|gdi32|setupapi|shell32|comctl32)\.dll\b'
status=0
for program in kq57 kq57-prog kq57-state; do
    exe=$build/$program.exe
    if ! imports=$("$objdump" -p "$exe" | awk '/DLL Name:/ {print $3}'); then
        echo "FAIL: cannot read the import table of $exe"
        status=1
        continue
    fi
    if [ -z "$imports" ]; then
        echo "FAIL: $program.exe: no imports found (not a PE file?)"
        status=1
    fi
    for dll in $imports; do
        if ! [[ $dll =~ $allowed ]]; then
            echo "FAIL: $program.exe imports $dll"
            status=1
        fi
    done
    for encoding in s l; do
        if named=$(strings -e "$encoding" "$exe" | grep -i -o -E "$windowed"); then
            echo "FAIL: $program.exe names $(echo "$named" | sort -u | tr '\n' ' ')"
            status=1
        fi
    done
done
[ "$status" -ne 0 ] ||
    echo "PASS: the programs import only kernel32, advapi32 and msvcrt, and name no windowed library"
exit "$status"
