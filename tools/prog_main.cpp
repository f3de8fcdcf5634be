// kq57-prog: reads, writes and verifies a pager from the command line (tools/prog_run.cpp).
#include "tools/prog_run.h"

#include "platform/arguments.h"
#include "platform/standard_streams.h"

int main(int argc, char **argv) {
    platformArguments(&argc, &argv); // UTF-8, as every text here
    streamUseUtf8Console();
    return progMain(argc, argv);
}
