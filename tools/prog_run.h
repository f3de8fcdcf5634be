// kq57-prog as a whole, apart from its main: the arguments in, the exit status out.
#pragma once

int progMain(int argc, char **argv);
