#!/bin/bash
# cmake --install into a fresh prefix gives exactly the programs, their manual pages and the
# README, and the programs work from there. Arguments: build directory, version, programs.
source "$(dirname "$0")/lib.sh"
pkg_setup "$@"

prefix=$PKG_WORK/prefix
out=$(cmake --install "$PKG_BUILD" --prefix "$prefix" 2>&1) || pkg_fail "cmake --install fails:
$out"
pkg_check_tree "$prefix" ""
pkg_check_programs "$prefix/bin" "$prefix/share/man"
pkg_finish
