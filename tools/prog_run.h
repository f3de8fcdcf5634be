// kq57-prog as a whole, apart from its main: the arguments in, the exit status out.
#pragma once

// argv[0] is replaced by the program's name (getopt's messages start with it).
int progMain(int argc, char **argv);
