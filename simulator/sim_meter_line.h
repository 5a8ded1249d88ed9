// vantrel-sim meter-server on a serial line (--line) in place of a socket:
// a pseudo-terminal of its own, whose terminal side a client opens as it
// would /dev/ttyUSB0 (serial:/dev/pts/N), or a serial port it is given.
// POSIX only; on Windows a line is refused with its reason.
#ifndef SIMULATOR_SIM_METER_LINE_H
#define SIMULATOR_SIM_METER_LINE_H

#include <string>

#include "simulator/sim_meter_socket.h"

namespace vsim {

// The word --line takes for a pseudo-terminal of the server's own.
const char *const METER_LINE_PTY = "pty";

// The line opened and set to raw bytes, 8N1, at the speed the port has:
// "pty", or a terminal device's absolute path. *where is the path a client opens. The
// pseudo-terminal's own side is held open too, in raw mode, so that the
// line lasts and echoes nothing between one client's opens. NO_METER_SOCKET
// with *problem.
MeterSocket OpenMeterLine(const std::string &line, std::string *where, std::string *problem);
void CloseMeterLine(MeterSocket line);

// As ReceiveSome and SendSome: bytes moved (> 0), the line gone (0), or
// nothing yet (-1).
long ReadLineBytes(MeterSocket line, char *buffer, size_t size);
long WriteLineBytes(MeterSocket line, const char *bytes, size_t size);

}  // namespace vsim

#endif
