#ifndef INSTRUMENTS_INSTRUMENT_TRANSPORT_H
#define INSTRUMENTS_INSTRUMENT_TRANSPORT_H

#include <stdint.h>

#include "instruments/instrument.h"

// What the line layer (instrument_link.cpp) asks of a transport: bytes
// moved within a wait, and what became of them. The transports know
// nothing of lines or SCPI.

enum TransferResult {
    TRANSFER_DONE = 0,
    TRANSFER_TIMEOUT,  // nothing moved within the wait
    TRANSFER_CLOSED,   // the other end is gone
    TRANSFER_FAILED    // another system error, in *systemError
};

// Milliseconds of a clock that never steps back, and what is left of a
// deadline on it (0 once passed).
int64_t InstrumentClockMs();
int32_t RemainingMs(int64_t deadlineMs);

// Waits at most ms for handle to be ready to read or write: 1 ready (or
// failed, which the transfer then tells), 0 not yet, -1 an error.
int WaitForTransfer(intptr_t handle, bool writing, int32_t ms);

// TCP (instrument_tcp.cpp): POSIX sockets or winsock, non-blocking, every
// wait through poll or select, no SIGPIPE.
int TcpConnect(const InstrumentAddress *address, int32_t timeoutMs, intptr_t *handle, InstrumentFault *fault);
// Waits at most waitMs for some bytes; *got of them on TRANSFER_DONE.
int TcpReceive(intptr_t handle, char *buffer, int32_t size, int32_t waitMs, int32_t *got, int32_t *systemError);
// All of length bytes within waitMs, or a result saying why not.
int TcpSend(intptr_t handle, const char *bytes, int32_t length, int32_t waitMs, int32_t *systemError);
void TcpClose(intptr_t handle);

// USBTMC (instrument_usbtmc.cpp): the Linux character device. *driverTimed
// when the usbtmc driver takes a timeout for each transfer (it cannot be
// polled); another character device is polled as a socket is.
int UsbtmcOpen(const InstrumentAddress *address, int32_t timeoutMs, intptr_t *handle, bool *driverTimed,
               InstrumentFault *fault);
int UsbtmcReceive(intptr_t handle, bool driverTimed, char *buffer, int32_t size, int32_t waitMs, int32_t *got,
                  int32_t *systemError);
int UsbtmcSend(intptr_t handle, bool driverTimed, const char *bytes, int32_t length, int32_t waitMs,
               int32_t *systemError);
void UsbtmcClose(intptr_t handle);

#endif
