// kq57-prog as a whole, apart from its main: the arguments in, the exit status out.
#pragma once

int progMain(int argc, char **argv);

// The commands in their table's order, for the tests that hold the manual page and the README
// to them: command i's name, and in argument the one it takes (nullptr: none); nullptr past
// the last.
const char *progCommandName(int i, const char **argument);
