#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <iostream>
#include <string>
#include <vector>

#include "simulator/sim_tool.h"

#ifndef _WIN32
#include <signal.h>
#endif

int main(int argc, char **argv) {
#ifndef _WIN32
    // A reader that has gone is output that cannot be written, said as such.
    signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = vsim::RunSimTool(arguments, std::cout, std::cerr);
    // What standard output still buffers may fail only now.
    if (status == 0 && (fflush(stdout) != 0 || ferror(stdout) != 0)) {
        fprintf(stderr, "vantrel-sim: its output cannot be written: %s\n", strerror(errno));
        return 1;
    }
    return status;
}
