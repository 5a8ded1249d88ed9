#ifndef INSTRUMENTS_INSTRUMENT_INTERFACE_H
#define INSTRUMENTS_INSTRUMENT_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#include "instruments/instrument.h"

// An interface an instrument is reached through: one row of the table the
// address's scheme is looked up in (interface_table.cpp), one file each
// (interface_tcp.cpp, interface_usbtmc.cpp, interface_serial.cpp). The line
// layer (instrument_link.cpp) asks a row for bytes moved within a wait and
// what became of them; it knows no interface, and the interfaces know
// nothing of lines or SCPI.

enum TransferResult {
    TRANSFER_DONE = 0,
    TRANSFER_TIMEOUT,  // nothing moved within the wait
    TRANSFER_CLOSED,   // the other end is gone
    TRANSFER_FAILED    // another system error, in *systemError
};

struct InstrumentInterface {
    const char *scheme;  // what an address starts with, before its ':' ("tcp")
    const char *form;    // the address as a user writes it, for messages: "tcp:HOST[:PORT]"
    // The rest of an address after "scheme:" read into address's parts;
    // -1 with the reason (INSTRUMENT_ERR_ADDRESS) in *fault.
    int (*parse)(const char *rest, InstrumentAddress *address, InstrumentFault *fault);
    // Opened within timeouts: the channel's handle, and its rate and mode;
    // -1 with the fault, nothing left open.
    int (*open)(const InstrumentAddress *address, const InstrumentTimeouts *timeouts, InterfaceChannel *channel,
                InstrumentFault *fault);
    // Waits at most waitMs for some bytes: *got of them on TRANSFER_DONE. A
    // wait of 0 asks only what has come already; an interface that cannot
    // tell without a transfer says TRANSFER_TIMEOUT.
    int (*receive)(const InterfaceChannel *channel, char *buffer, int32_t size, int32_t waitMs, int32_t *got,
                   int32_t *systemError);
    // All of length bytes within waitMs, in one message where the interface
    // has messages; or the result that says why not.
    int (*send)(const InterfaceChannel *channel, const char *bytes, int32_t length, int32_t waitMs,
                int32_t *systemError);
    void (*close)(InterfaceChannel *channel);
    const char *lineEnd;         // what ends a command line: "\n"; "\r\n" on a serial port
    const char *remoteCommand;   // sent once it is open (SYST:REM on a serial port), or null
};

extern const InstrumentInterface TCP_INTERFACE;
extern const InstrumentInterface USBTMC_INTERFACE;
extern const InstrumentInterface SERIAL_INTERFACE;

// The row of the scheme of length characters, or null.
const InstrumentInterface *FindInstrumentInterface(const char *scheme, size_t length);
// "tcp:HOST[:PORT], usbtmc:PATH or serial:PATH[,BAUD]": every row's form.
const char *InstrumentAddressForms(void);

// Milliseconds of a clock that never steps back, and what is left of a
// deadline on it (0 once passed).
int64_t InstrumentClockMs();
int32_t RemainingMs(int64_t deadlineMs);

// Waits at most ms for a socket or a POSIX descriptor to be ready to read
// or write: 1 ready (or failed, which the transfer then tells), 0 not yet,
// -1 an error. On Windows only a socket.
int WaitForTransfer(intptr_t handle, bool writing, int32_t ms);

// The system's error of the last wait that failed (errno; on Windows
// WSAGetLastError).
int32_t LastWaitError(void);

// A wait that is no socket's (Windows' serial port) heeds an interrupt
// (SetInstrumentInterrupt) itself: whether it has come, and how long one
// try of the wait may last before it is looked for again.
bool InstrumentInterruptCame(void);
int32_t InterruptibleWaitMs(int32_t ms);

// One try at sending: TRANSFER_DONE with *sent bytes (0: none could go
// now, try again), or TRANSFER_CLOSED, or TRANSFER_FAILED with
// *systemError.
typedef int (*SendSomeBytes)(intptr_t handle, const char *bytes, int32_t length, int32_t *sent,
                             int32_t *systemError);
// All of length bytes within waitMs, each try once the handle can take
// more: TRANSFER_DONE, or the result that says why not.
int SendAllWithin(intptr_t handle, const char *bytes, int32_t length, int32_t waitMs, SendSomeBytes some,
                  int32_t *systemError);

// A device path's faults, in its interface's words.
struct DeviceWords {
    const char *notADevice;  // "not a character device (a serial port is one, e.g. /dev/ttyUSB0)"
    const char *missing;     // "no such port"
    const char *denied;      // "permission denied (the port's group, often dialout, must include the user)"
    const char *busy;        // "the port is busy"
};
// POSIX: path opened read-write, non-blocking, as no controlling
// terminal, and only if it is a character device both before and once
// open (a file, a folder, a FIFO or a link to one is refused before it is
// opened): 0 with *fd, -1 with INSTRUMENT_ERR_CONNECT in *fault.
int OpenCharacterDevice(const char *path, const DeviceWords *words, int *fd, InstrumentFault *fault);
// The fault of a system error on path, in words: -1.
int RefuseDeviceError(InstrumentFault *fault, const char *path, const DeviceWords *words, int error);

// Refuses an address's rest, with its reason: -1.
int RefuseAddress(InstrumentFault *fault, const char *reason);
// A device's path shown in a fault, then the reason: -1 with
// INSTRUMENT_ERR_CONNECT.
int RefuseDevice(InstrumentFault *fault, const char *path, const char *reason);

#endif
