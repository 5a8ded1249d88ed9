// vantrel-sim: looks at and resets the simulated Vantrel under the same
// settings as the driver.
#ifndef SIMULATOR_SIM_TOOL_H
#define SIMULATOR_SIM_TOOL_H

#include <ostream>
#include <string>
#include <vector>

namespace vsim {

// arguments exclude the program name. Returns the exit status: 0, 1 when
// the settings or the state file are unusable, 2 for a wrong verb or value.
int RunSimTool(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err);

}  // namespace vsim

#endif
