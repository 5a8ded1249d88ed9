#ifndef INSTRUMENTS_INSTRUMENT_H
#define INSTRUMENTS_INSTRUMENT_H

#include <stdint.h>

// A bench instrument spoken to in SCPI lines, through the interface its
// address's scheme names (instrument_interface.h): a raw socket
// (tcp:HOST[:PORT], port 5025 unless given; names, IPv4 and [IPv6]), a
// USBTMC character device (usbtmc:PATH, Linux only) or a serial port
// (serial:PATH[,BAUD], serial:COMn[,BAUD] on Windows). An address is a
// scheme and its parts, never a shell word: nothing of it reaches a shell.
// Every reply is bounded, timed and checked. Routines return 0, or -1 with
// the fault in *fault. doc/instruments.md states the dialogue, the
// timeouts and the failures.

struct InstrumentInterface;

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
    INSTRUMENT_ERR_ADDRESS,      // the address is none of the interfaces' forms
    INSTRUMENT_ERR_UNSUPPORTED,  // the interface, or this form of it, does not exist on this platform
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

// An address read: the row of its scheme, and the parts that row reads;
// those it has not are empty or 0.
struct InstrumentAddress {
    const InstrumentInterface *interface;  // null: no address
    char text[INSTRUMENT_ADDRESS_SIZE];    // as given, for messages
    char host[INSTRUMENT_ADDRESS_SIZE];    // tcp: name or address, brackets removed
    int32_t port;                          // tcp: 1 to 65535
    char path[INSTRUMENT_ADDRESS_SIZE];    // usbtmc, serial: the device (serial on Windows: COMn)
    int32_t baud;                          // serial: its rate, 8 data bits, no parity, 1 stop bit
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

// What an interface keeps of one open instrument.
struct InterfaceChannel {
    intptr_t handle;         // socket, file descriptor or Windows handle; -1 when closed
    int32_t mode;            // the interface's own (usbtmc: whether its driver times each transfer)
    int32_t bytesPerSecond;  // a serial line's rate, which every wait allows for; 0: no such bound
};

struct InstrumentLink {
    InstrumentAddress address;
    InterfaceChannel channel;
    bool open;
    InstrumentTimeouts timeouts;
};

struct InstrumentIdentity {
    char maker[INSTRUMENT_FIELD_SIZE];
    char model[INSTRUMENT_FIELD_SIZE];
    char serial[INSTRUMENT_FIELD_SIZE];
    char firmware[INSTRUMENT_FIELD_SIZE];
};

const char *InstrumentErrorText(int32_t code);

// A program that ends on an interrupt (vantrel-device) says how it learns
// of one: every wait of a transfer then gives up as soon as stop() is true,
// its step failing as a system error does (EINTR), rather than waiting out
// its timeout. On POSIX the wait also watches wake, a descriptor that
// becomes readable on the interrupt (-1: none), so that one that comes just
// before the wait is not missed; on Windows it waits in short slices. A null
// stop: every wait goes on to its end, as in vantrel-cal.
void SetInstrumentInterrupt(bool (*stop)(void), intptr_t wake);

int ParseInstrumentAddress(const char *text, InstrumentAddress *address, InstrumentFault *fault);
// Two addresses of one instrument as parsed (the same interface, host text
// and port, or path; a serial port's rate aside): one connection serves
// both.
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

// A kind of instrument as the dialogue takes it through its steps: one row
// of commands (bench_instruments.h holds the bench's rows), so that an
// instrument that speaks another query is another row, not other code.
struct InstrumentKind {
    const char *name;      // "meter", "thermometer": in every line that speaks of it
    const char *quantity;  // what a reading is: "DC volts", "the temperature"
    const char *unit;      // "V", "degrees C"
    // Set up once on each connection: CONFIGURE RANGE,RESOLUTION, then the
    // resolution the instrument took (RESOLUTION_QUERY), which the budget
    // uses. A null configure: nothing to set up.
    const char *configure;        // "CONF:VOLT:DC"
    double range;                 // the one fixed range, in the unit
    double resolution;            // asked for on it
    const char *resolutionQuery;  // "VOLT:DC:RES?"
    // Readings: with a count command, count of them in one reply to the
    // reading query ("SAMP:COUN N", "READ?"); without, one a query, each
    // after the command before it (whose errors the drain after the
    // reading tells: "UNIT:TEMP C", "MEAS:TEMP?").
    const char *countCommand;     // "SAMP:COUN", or null
    const char *beforeReading;    // or null
    const char *readingQuery;
    bool readingSetsUp;           // the reading query sets the instrument up itself (MEAS:...?): what was set up is gone
    double lowest;                // a reading below cannot be one (absolute zero); -INFINITY: no such bound
    const char *belowLowest;      // why not: "below absolute zero"
    // How the bench judges what it gives, beyond the dialogue:
    // the coarsest resolution it works with (0: none stated) ...
    double coarsest;
    const char *coarsestIs;       // "a 5 1/2-digit meter's"
    // ... what no reading of the bench's can be outside (-INFINITY and
    // INFINITY: no bound) ...
    double plausibleLow, plausibleHigh;
    const char *plausibleOf;      // "of a room"
    // ... and the wait before a reading (after DAC0 is set); 0: none.
    int32_t settleMs;
};

// The SCPI dialogue. Each step drains SYST:ERR? until "+0,..." and fails
// on any error left in the queue.
// *IDN?: four fields, maker, model and serial not empty, each field at most
// INSTRUMENT_FIELD_SIZE - 1 characters as shown escaped.
int IdentifyInstrument(InstrumentLink *link, InstrumentIdentity *identity, InstrumentFault *fault);
int ClearInstrument(InstrumentLink *link, InstrumentFault *fault);  // *CLS
// kind's set-up (CONFIGURE RANGE,RESOLUTION and the resolution query): the
// resolution the instrument took, a number above zero, in
// *resolutionTaken. A kind with nothing to set up gives 0.
int ConfigureInstrument(InstrumentLink *link, const InstrumentKind *kind, double *resolutionTaken,
                        InstrumentFault *fault);
// count readings (1 to INSTRUMENT_MOST_READINGS) as kind takes them, each a
// finite number, not an overload and not below kind's lowest.
int ReadInstrumentValues(InstrumentLink *link, const InstrumentKind *kind, int32_t count, double *values,
                         InstrumentFault *fault);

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
