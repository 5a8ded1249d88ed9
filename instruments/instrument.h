#ifndef INSTRUMENTS_INSTRUMENT_H
#define INSTRUMENTS_INSTRUMENT_H

#include <stdint.h>

// A bench instrument spoken to in SCPI lines: a raw socket (tcp:HOST[:PORT],
// port 5025 unless given; names, IPv4 and [IPv6]) or a USBTMC character
// device (usbtmc:PATH, Linux only). An address is only ever a host and port
// or a path: nothing of it reaches a shell. Every reply is bounded, timed
// and checked. Routines return 0, or -1 with the fault in *fault.

enum InstrumentTransport { INSTRUMENT_TCP = 1, INSTRUMENT_USBTMC = 2 };

enum {
    INSTRUMENT_ADDRESS_SIZE = 256,  // an address as given, and its host or path
    INSTRUMENT_DEFAULT_PORT = 5025,
    INSTRUMENT_REPLY_LIMIT = 4096,  // no sane reply is longer, line end included
    INSTRUMENT_FIELD_SIZE = 64,     // one field of *IDN?'s reply
    INSTRUMENT_DETAIL_SIZE = 256,   // a fault's detail, shown escaped
    INSTRUMENT_LINE_SIZE = 768      // the one line a failed step is told in
};

// One table of texts, code to text (InstrumentErrorText).
enum InstrumentError {
    INSTRUMENT_OK = 0,
    INSTRUMENT_ERR_ADDRESS,      // the address is not tcp:HOST[:PORT] or usbtmc:PATH
    INSTRUMENT_ERR_UNSUPPORTED,  // the transport does not exist on this platform
    INSTRUMENT_ERR_CONNECT,      // refused, unreachable, no such host or device
    INSTRUMENT_ERR_TIMEOUT,      // no whole reply in time
    INSTRUMENT_ERR_CLOSED,       // the connection dropped
    INSTRUMENT_ERR_SEND,         // a command could not be sent
    INSTRUMENT_ERR_TOO_LONG,     // a reply longer than any sane one
    INSTRUMENT_ERR_GARBLED,      // a reply that is not what the command answers
    INSTRUMENT_ERR_OVERLOAD,     // +/-9.9E37
    INSTRUMENT_ERR_QUEUE,        // SYST:ERR? named an error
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

struct InstrumentLink {
    InstrumentAddress address;
    intptr_t handle;  // socket or file descriptor; -1 when closed
    bool open;
};

struct InstrumentIdentity {
    char maker[INSTRUMENT_FIELD_SIZE];
    char model[INSTRUMENT_FIELD_SIZE];
    char serial[INSTRUMENT_FIELD_SIZE];
    char firmware[INSTRUMENT_FIELD_SIZE];
};

const char *InstrumentErrorText(int32_t code);

int ParseInstrumentAddress(const char *text, InstrumentAddress *address, InstrumentFault *fault);
int OpenInstrument(const InstrumentAddress *address, InstrumentLink *link, InstrumentFault *fault);
void CloseInstrument(InstrumentLink *link);

// One command line (the line end added); a query waits at most timeoutMs
// for its one reply line, which comes back without its line end.
int SendInstrumentCommand(InstrumentLink *link, const char *command, InstrumentFault *fault);
int QueryInstrument(InstrumentLink *link, const char *command, int32_t timeoutMs, char *reply, int32_t replySize,
                    InstrumentFault *fault);

// The SCPI dialogue of a DC voltmeter and a thermometer. Each step drains
// SYST:ERR? until "+0,..." and fails on any error left in the queue.
int IdentifyInstrument(InstrumentLink *link, InstrumentIdentity *identity, InstrumentFault *fault);  // *IDN?
int ClearInstrument(InstrumentLink *link, InstrumentFault *fault);                                  // *CLS
// CONF:VOLT:DC RANGE,RESOLUTION, then the resolution the meter took
// (VOLT:DC:RES?), which the budget uses.
int ConfigureDcVolts(InstrumentLink *link, double rangeVolts, double resolutionVolts, double *resolutionTaken,
                     InstrumentFault *fault);
// SAMP:COUN count and READ?: count readings, each finite and not an overload.
int ReadDcVolts(InstrumentLink *link, int32_t count, double *readings, InstrumentFault *fault);
int ReadTemperature(InstrumentLink *link, double *celsius, InstrumentFault *fault);  // MEAS:TEMP?

// The one line a failed step is told in: the instrument ("meter",
// "thermometer"), its address, the step and the fault, all shown escaped.
void FormatInstrumentFailure(const char *instrument, const InstrumentAddress *address, const char *step,
                             const InstrumentFault *fault, char line[INSTRUMENT_LINE_SIZE]);

#endif
