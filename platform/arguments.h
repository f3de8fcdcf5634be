// The program's command line as the rooms above read every text: in UTF-8. Each main calls
// platformArguments first, before it reads an argument.
#pragma once

// On Linux the arguments are the bytes the program got, and stay as they are. On Windows the
// C library gives them in the ANSI code page, in which most names cannot be written (a
// profile named 日本.txt arrives as ??.txt); there *argc and *argv are replaced by the same
// command line read anew in UTF-16 and made UTF-8, into a buffer of the platform's own.
void platformArguments(int *argc, char ***argv);
