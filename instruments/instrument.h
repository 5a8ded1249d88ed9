#ifndef INSTRUMENTS_INSTRUMENT_H
#define INSTRUMENTS_INSTRUMENT_H

#include <stdint.h>

// A bench instrument spoken to in SCPI lines: a raw socket (tcp:HOST[:PORT],
// port 5025 unless given; names, IPv4 and [IPv6]) or a USBTMC character
// device (usbtmc:PATH, Linux only). An address is only ever a host and port
// or a path: nothing of it reaches a shell. Every reply is bounded, timed
// and checked. Routines return 0, or -1 with the fault in *fault.
// doc/instruments.md states the dialogue, the timeouts and the failures.

enum InstrumentTransport { INSTRUMENT_TCP = 1, INSTRUMENT_USBTMC = 2 };

enum {
    INSTRUMENT_ADDRESS_SIZE = 256,  // an address as given, and its host or path
    INSTRUMENT_DEFAULT_PORT = 5025,
    INSTRUMENT_REPLY_LIMIT = 4096,  // no sane reply is longer, line end included
    INSTRUMENT_FIELD_SIZE = 64,     // one field of *IDN?'s reply
    INSTRUMENT_DETAIL_SIZE = 256,   // a fault's detail, shown escaped
    INSTRUMENT_LINE_SIZE = 768,     // the one line a failed step is told in
    INSTRUMENT_COMMAND_SIZE = 128,  // one command line, line end included
    INSTRUMENT_MOST_READINGS = 100, // readings of one READ?: their reply fits the limit
    INSTRUMENT_QUEUE_LIMIT = 20     // SYST:ERR? entries drained at most in a step
};

// The timeouts a link keeps; OpenInstrument takes these defaults.
enum {
    INSTRUMENT_CONNECT_TIMEOUT_MS = 5000,  // a TCP connection, each address of a name
    INSTRUMENT_REPLY_TIMEOUT_MS = 5000,    // a plain query's whole reply; sending a command
    // Each reading of READ? and MEAS:TEMP? adds this: 10 power-line cycles
    // are 0.2 s at 50 Hz, auto-zero doubles that, and the rest is margin.
    INSTRUMENT_READING_TIMEOUT_MS = 500
};

// One table of texts, code to text (InstrumentErrorText).
enum InstrumentError {
    INSTRUMENT_OK = 0,
    INSTRUMENT_ERR_ADDRESS,      // the address is not tcp:HOST[:PORT] or usbtmc:PATH
    INSTRUMENT_ERR_UNSUPPORTED,  // the transport does not exist on this platform
    INSTRUMENT_ERR_CONNECT,      // refused, unreachable, no such host or device
    INSTRUMENT_ERR_TIMEOUT,      // no whole reply in time
    INSTRUMENT_ERR_CLOSED,       // the connection dropped
    INSTRUMENT_ERR_SEND,         // a command could not be sent (or was not: "not sent: ...", a request out of bounds)
    INSTRUMENT_ERR_TOO_LONG,     // a reply longer than any sane one
    INSTRUMENT_ERR_GARBLED,      // a reply that is not what the command answers
    INSTRUMENT_ERR_OVERLOAD,     // +/-9.9E37
    INSTRUMENT_ERR_QUEUE,        // SYST:ERR? named an error
    INSTRUMENT_ERR_TOO_COARSE,   // a resolution the bench cannot work with
    INSTRUMENT_ERR_IMPLAUSIBLE,  // a reading no bench gives (a room at 77 "degrees C")
    INSTRUMENT_ERROR_COUNT
};

struct InstrumentAddress {
    int32_t transport;                    // InstrumentTransport
    char text[INSTRUMENT_ADDRESS_SIZE];   // as given, for messages
    char host[INSTRUMENT_ADDRESS_SIZE];   // tcp: name or address, brackets removed
    int32_t port;                         // tcp: 1 to 65535
    char path[INSTRUMENT_ADDRESS_SIZE];   // usbtmc: the character device
};

struct InstrumentFault {
    int32_t code;                          // InstrumentError
    char detail[INSTRUMENT_DETAIL_SIZE];   // e.g. the queue's error or the reply, escaped
};

struct InstrumentTimeouts {
    int32_t connectMs;  // INSTRUMENT_CONNECT_TIMEOUT_MS
    int32_t replyMs;    // INSTRUMENT_REPLY_TIMEOUT_MS
    int32_t readingMs;  // INSTRUMENT_READING_TIMEOUT_MS
};

struct InstrumentLink {
    InstrumentAddress address;
    intptr_t handle;  // socket or file descriptor; -1 when closed
    bool open;
    InstrumentTimeouts timeouts;
    bool driverTimed;  // usbtmc: the driver times each transfer (it cannot be polled)
};

struct InstrumentIdentity {
    char maker[INSTRUMENT_FIELD_SIZE];
    char model[INSTRUMENT_FIELD_SIZE];
    char serial[INSTRUMENT_FIELD_SIZE];
    char firmware[INSTRUMENT_FIELD_SIZE];
};

const char *InstrumentErrorText(int32_t code);

int ParseInstrumentAddress(const char *text, InstrumentAddress *address, InstrumentFault *fault);
// Two addresses of one instrument as parsed (the same host text and port,
// or the same path): one connection serves both.
bool SameInstrumentAddress(const InstrumentAddress *a, const InstrumentAddress *b);
int OpenInstrument(const InstrumentAddress *address, InstrumentLink *link, InstrumentFault *fault);
// The same with timeouts of the caller's (tests use short ones).
int OpenInstrumentWithin(const InstrumentAddress *address, const InstrumentTimeouts *timeouts, InstrumentLink *link,
                         InstrumentFault *fault);
// After a failed step the link's state is unknown: close it.
void CloseInstrument(InstrumentLink *link);

// One command line (the line end added); a query waits at most timeoutMs
// for its one reply line, which comes back without its line end (a "\r"
// before it dropped too). A reply longer than replySize - 1 or the limit is
// INSTRUMENT_ERR_TOO_LONG; bytes the instrument sent unasked, INSTRUMENT_ERR_GARBLED.
int SendInstrumentCommand(InstrumentLink *link, const char *command, InstrumentFault *fault);
int QueryInstrument(InstrumentLink *link, const char *command, int32_t timeoutMs, char *reply, int32_t replySize,
                    InstrumentFault *fault);

// The time READ? of count readings is given: replyMs + count × readingMs.
int32_t ReadingsTimeoutMs(const InstrumentTimeouts *timeouts, int32_t count);

// The SCPI dialogue of a DC voltmeter and a thermometer. Each step drains
// SYST:ERR? until "+0,..." and fails on any error left in the queue.
// *IDN?: four fields, maker, model and serial not empty, each field at most
// INSTRUMENT_FIELD_SIZE - 1 characters as shown escaped.
int IdentifyInstrument(InstrumentLink *link, InstrumentIdentity *identity, InstrumentFault *fault);
int ClearInstrument(InstrumentLink *link, InstrumentFault *fault);  // *CLS
// CONF:VOLT:DC RANGE,RESOLUTION, then the resolution the meter took
// (VOLT:DC:RES?), which the budget uses.
int ConfigureDcVolts(InstrumentLink *link, double rangeVolts, double resolutionVolts, double *resolutionTaken,
                     InstrumentFault *fault);
// SAMP:COUN count (1 to INSTRUMENT_MOST_READINGS) and READ?: exactly count
// readings, each a finite number and not an overload.
int ReadDcVolts(InstrumentLink *link, int32_t count, double *readings, InstrumentFault *fault);
int ReadTemperature(InstrumentLink *link, double *celsius, InstrumentFault *fault);  // MEAS:TEMP?

// Reads one SCPI number (NR1, NR2 or NR3: [+|-]digits[.digits][E[+|-]digits],
// spaces around it allowed) without the locale. 0 with *value set;
// -1 with INSTRUMENT_ERR_OVERLOAD for +/-9.9E37 in any spelling, or
// INSTRUMENT_ERR_GARBLED for anything else that is not a finite number.
// what names the number in the detail: "the reply to MEAS:TEMP? was ...".
int ParseInstrumentNumber(const char *text, int32_t length, const char *what, double *value, InstrumentFault *fault);

// The one line a failed step is told in: the instrument ("meter",
// "thermometer"), its address, the step and the fault, all shown escaped:
// "the meter at tcp:10.0.0.7:5025 failed while reading at 1.000000 V:
// no whole reply in time (10 s for READ?)".
void FormatInstrumentFailure(const char *instrument, const InstrumentAddress *address, const char *step,
                             const InstrumentFault *fault, char line[INSTRUMENT_LINE_SIZE]);

#endif
