// The Windows file layer's conversion of the program's paths to the system's wide ones.
#pragma once
#include <cwchar>

// path as UTF-16 into wide (size characters): the program's strings are UTF-8; one that is
// not valid UTF-8 is taken in the system's code page, as a command line in it comes. false
// when it does not fit.
bool winWidePath(const char *path, wchar_t *wide, int size);
