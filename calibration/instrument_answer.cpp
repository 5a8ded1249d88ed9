#include "calibration/instrument_answer.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/console_input.h"
#include "frontend/console_prompt.h"
#include "instruments/bench_instruments.h"
#include "instruments/instrument.h"
#include "numbers/number_scan.h"

namespace {

// Room for any finite double printed with the most decimals a resolution
// gives (9): a sign, 309 integer digits, the point, the decimals and the
// terminating zero.
enum { ANSWER_TEXT_SIZE = 400 };

// One prompt and the instrument that may answer it, which the environment
// names (read once).
struct PromptInstrument {
    const char *prompt;
    const char *invalidEntry;  // the typed entry's message when it cannot be read
    const char *variable;      // the environment variable that names the instrument
    const char *addressStep;   // what its failure line says for an address that cannot be read
    int decimals;              // an answer's; -1: those of the resolution the instrument took
    bool looked;               // the variable has been read
    bool named;                // it names an instrument
    bool usable;               // the address could be read
    InstrumentAddress address;
    InstrumentFault addressFault;
};

// A temperature is answered to the hundredth of a degree, as a technician
// reads a good thermometer.
PromptInstrument prompts[BENCH_KIND_COUNT] = {
    {"Please enter the voltage your meter reads: ", "Invalid meter voltage.  Aborting calibration.\n",
     "VANTREL_METER", "reading its address in VANTREL_METER", -1, false, false, false, {}, {}},
    {"Please enter the current temperature degrees Celsius: ", "Invalid temperature.  Aborting calibration.\n",
     "VANTREL_THERMOMETER", "reading its address in VANTREL_THERMOMETER", 2, false, false, false, {}, {}},
};
// Opened afresh when an option is chosen and kept to the end of the
// option (and of the program); closed after any failure, so that the next
// attempt starts afresh with *IDN? and *CLS.
BenchConnection connections[BENCH_KIND_COUNT];

// The step in vantrel-cal's words: "setting it to DC volts (CONF:VOLT:DC)".
void NameStep(BenchKind kind, BenchStep step, char text[INSTRUMENT_COMMAND_SIZE * 2]) {
    const InstrumentKind *row = &BENCH_KINDS[kind];
    const size_t size = INSTRUMENT_COMMAND_SIZE * 2;
    if (step == BENCH_STEP_CONNECT)
        snprintf(text, size, "connecting");
    else if (step == BENCH_STEP_IDENTIFY)
        snprintf(text, size, "identifying it (*IDN?)");
    else if (step == BENCH_STEP_CLEAR)
        snprintf(text, size, "clearing it (*CLS)");
    else if (step == BENCH_STEP_SET_UP)
        snprintf(text, size, "setting it to %s (%s)", row->quantity, row->configure);
    else
        snprintf(text, size, "reading %s (%s)", row->quantity, row->readingQuery);
}

void LookUp(BenchKind kind) {
    PromptInstrument *instrument = &prompts[kind];
    if (instrument->looked)
        return;
    instrument->looked = true;
    const char *text = getenv(instrument->variable);
    instrument->named = text != nullptr && text[0] != '\0';
    if (!instrument->named)
        return;
    instrument->usable = ParseInstrumentAddress(text, &instrument->address, &instrument->addressFault) == 0;
    // The failure line names the address as given, even one that cannot be read.
    if (!instrument->usable)
        snprintf(instrument->address.text, sizeof instrument->address.text, "%s", text);
}

// One instrument at one address serves both prompts through one
// connection: a bench meter that also reads temperature, or one simulated
// meter, talks to one client at a time.
BenchConnection *ConnectionOf(BenchKind kind) {
    if (kind == BENCH_THERMOMETER) {
        LookUp(BENCH_METER);
        const PromptInstrument *meter = &prompts[BENCH_METER];
        if (meter->named && meter->usable && SameInstrumentAddress(&meter->address, &prompts[kind].address))
            return &connections[BENCH_METER];
    }
    return &connections[kind];
}

// The failure's one line; the connection is dropped, whatever state the
// instrument was left in (null: kept).
int Fail(const char *before, BenchKind kind, BenchConnection *connection, const char *step,
         const InstrumentFault *fault) {
    char line[INSTRUMENT_LINE_SIZE];
    FormatInstrumentFailure(BENCH_KINDS[kind].name, &prompts[kind].address, step, fault, line);
    printf("%s%s\n", before, line);
    if (connection != nullptr)
        CloseBenchConnection(connection);
    return -1;
}

int FailAt(const char *before, BenchKind kind, BenchConnection *connection, BenchStep step,
           const InstrumentFault *fault) {
    char text[INSTRUMENT_COMMAND_SIZE * 2];
    NameStep(kind, step, text);
    return Fail(before, kind, connection, text, fault);
}

// Opened (if it is not), identified, cleared and set up for kind.
int Ready(BenchKind kind, BenchConnection *connection, BenchStep *step, InstrumentFault *fault) {
    if (!connection->open && OpenBenchConnection(connection, &prompts[kind].address, step, fault) != 0)
        return -1;
    *step = BENCH_STEP_SET_UP;
    return SetUpBenchKind(connection, kind, fault);
}

// One attempt at a reading: the instrument made ready first if it is not.
int TryReading(BenchKind kind, BenchConnection *connection, ReadingSummary *summary, BenchStep *step,
               InstrumentFault *fault) {
    if (Ready(kind, connection, step, fault) != 0)
        return -1;
    return ReadBenchKind(connection, kind, BenchReadings(BENCH_CALIBRATION, kind), summary, step, fault);
}

// Reads back the text printed as the answer ("-12.345678"), as the console
// reads a typed one, so that the value used is exactly what was shown.
int ReadBack(const char *text, double *value) {
    return ScanNumber(text, strlen(text), &CONSOLE_NUMBER_GRAMMAR, value, nullptr) == NUMBER_SCAN_OK ? 0 : -1;
}

// The prompt answered by its instrument: the reading printed after it as
// if typed, and the printed text's value handed back. A reading that fails
// is tried once more on a new connection (a meter that dropped its socket
// or its line for a moment); only the second failure ends the option.
int AnswerFromInstrument(BenchKind kind, double *value) {
    PromptInstrument *instrument = &prompts[kind];
    printf("%s", instrument->prompt);
    BenchConnection *connection = ConnectionOf(kind);
    if (!instrument->usable)
        return Fail("\n", kind, nullptr, instrument->addressStep, &instrument->addressFault);
    ReadingSummary summary = {};
    BenchStep step = BENCH_STEP_CONNECT;
    InstrumentFault fault = {};
    if (TryReading(kind, connection, &summary, &step, &fault) != 0) {
        CloseBenchConnection(connection);
        if (TryReading(kind, connection, &summary, &step, &fault) != 0)
            return FailAt("\n", kind, connection, step, &fault);
    }
    double reading = summary.mean;
    // Read as it was, but no bench gives it: another unit, or a broken probe.
    if (CheckBenchPlausible(kind, reading, &fault) != 0)
        return FailAt("\n", kind, nullptr, step, &fault);
    int decimals = instrument->decimals >= 0 ? instrument->decimals : DecimalsOfResolution(connection->resolution);
    char text[ANSWER_TEXT_SIZE];
    int length = snprintf(text, sizeof text, "%.*f", decimals, reading);
    if (!isfinite(reading) || length <= 0 || length >= (int)sizeof text || ReadBack(text, value) != 0) {
        fault.code = INSTRUMENT_ERR_GARBLED;
        snprintf(fault.detail, sizeof fault.detail, "a reading of %g", reading);
        return FailAt("\n", kind, connection, step, &fault);
    }
    printf("%s\n", text);
    return 0;
}

int Ask(BenchKind kind, double *value) {
    LookUp(kind);
    if (prompts[kind].named)
        return AnswerFromInstrument(kind, value);
    if (AskDouble(prompts[kind].prompt, value) != 0) {
        printf("%s", prompts[kind].invalidEntry);
        return -1;
    }
    return 0;
}

// An instrument the option will read, opened afresh, identified, cleared
// and set up; its failure said at once, on the line after the menu's
// answer.
int Prepare(BenchKind kind) {
    LookUp(kind);
    const PromptInstrument *instrument = &prompts[kind];
    if (!instrument->named)
        return 0;
    if (!instrument->usable)
        return Fail("", kind, nullptr, instrument->addressStep, &instrument->addressFault);
    BenchConnection *connection = ConnectionOf(kind);
    BenchStep step = BENCH_STEP_CONNECT;
    InstrumentFault fault = {};
    if (Ready(kind, connection, &step, &fault) != 0)
        return FailAt("", kind, connection, step, &fault);
    return 0;
}

}  // namespace

int AskMeterVoltage(double *volts) { return Ask(BENCH_METER, volts); }

int AskTemperature(double *celsius) { return Ask(BENCH_THERMOMETER, celsius); }

int PrepareInstruments(bool readsMeter, bool readsThermometer) {
    // Afresh at each option: a meter switched off and on since the last
    // one is found here, not at its first reading.
    for (BenchConnection &connection : connections)
        CloseBenchConnection(&connection);
    if (readsMeter && Prepare(BENCH_METER) != 0)
        return -1;
    if (readsThermometer && Prepare(BENCH_THERMOMETER) != 0)
        return -1;
    return 0;
}
