// vantrel-sim meter-server: the simulated bench meter on a raw SCPI socket.
// One client at a time; the next waits in the listening queue until the
// one before it closes. Stops with exit status 0 on SIGTERM or SIGINT, and
// on Windows on Ctrl+C, Ctrl+Break or its console closed
// (sim_meter_socket.h holds what differs).
#ifndef SIMULATOR_SIM_METER_SERVER_H
#define SIMULATOR_SIM_METER_SERVER_H

#include <ostream>
#include <string>
#include <vector>

namespace vsim {

// The longest command line taken, its line end excluded; a longer one is an
// error in the queue (-363) and dropped up to its line end.
const size_t METER_LINE_LIMIT = 1024;

// arguments: those after "meter-server". The first line on out says where
// it listens, flushed at once; problems go to err. Returns the exit status:
// 0 once stopped (a signal, a console's control event), 1 when it cannot listen, 2 for a command line
// it does not understand.
int RunMeterServer(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err);

}  // namespace vsim

#endif
