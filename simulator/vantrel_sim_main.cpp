#include <iostream>
#include <string>
#include <vector>

#include "simulator/sim_tool.h"

int main(int argc, char **argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return vsim::RunSimTool(arguments, std::cout, std::cerr);
}
