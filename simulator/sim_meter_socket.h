// What vantrel-sim meter-server needs of the system, the same on POSIX and
// on Windows: its stop (SIGTERM or SIGINT; Ctrl+C, Ctrl+Break or the
// console closed), waits that a stop ends at once, and its sockets (a
// listening one, the client's, bytes in and out). The server itself holds
// no system call of its own.
#ifndef SIMULATOR_SIM_METER_SOCKET_H
#define SIMULATOR_SIM_METER_SOCKET_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace vsim {

// A socket: a descriptor on POSIX, a SOCKET on Windows.
using MeterSocket = intptr_t;
const MeterSocket NO_METER_SOCKET = -1;

// Once, before anything below: the sockets (Winsock) and the stop's
// handlers and wake-up. False with *problem.
bool StartMeterSystem(std::string *problem);

// Whether a stop has been asked for; it stays asked.
bool Stopping();
// Waits milliseconds, or less when the server is stopped: false then.
bool WaitOrStop(uint32_t milliseconds);

enum class Ready { Yes, Stop, Broken };
// Waits until the socket can be read (or written) or the server is stopped.
Ready WaitFor(MeterSocket socket, bool writing);

// The listening socket on host and port (numeric), and *where as it is
// shown ("127.0.0.1:40123", "[::1]:40123"); NO_METER_SOCKET with *problem.
MeterSocket ListenOn(const std::string &host, const std::string &port, std::string *where, std::string *problem);
// The next client, or NO_METER_SOCKET with *atOnce: true when the accept
// may be tried again at once (interrupted, the client gone before it was
// taken), false when it is worth waiting a little first (out of
// descriptors and the like).
MeterSocket AcceptClient(MeterSocket listener, bool *atOnce);
// Replies go out at once, not held for the next command's acknowledgement.
void SendAtOnce(MeterSocket client);
// Closed with a reset: the client's connect, first write or read fails.
void ResetAndClose(MeterSocket client);
void CloseMeterSocket(MeterSocket socket);

// What one transfer did: bytes moved (> 0), the peer gone (0), or
// nothing yet (-1: wait and try again).
long ReceiveSome(MeterSocket socket, char *buffer, size_t size);
long SendSome(MeterSocket socket, const char *bytes, size_t size);

}  // namespace vsim

#endif
