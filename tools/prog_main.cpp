// kq57-prog: reads, writes and verifies a pager from the command line (tools/prog_run.cpp).
#include "tools/prog_run.h"

int main(int argc, char **argv) {
    return progMain(argc, argv);
}
