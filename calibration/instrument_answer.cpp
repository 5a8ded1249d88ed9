#include "calibration/instrument_answer.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/console_prompt.h"
#include "frontend/decimal_text.h"
#include "instruments/bench_meter.h"
#include "instruments/instrument.h"

namespace {

// Each meter answer is the mean of a few readings, which quiets the meter's
// own noise without slowing a point much (a reading takes 20 to 100 ms).
const int32_t METER_READINGS = 5;
// A temperature is answered to the hundredth of a degree, as a technician
// reads a good thermometer.
const int TEMPERATURE_DECIMALS = 2;
// Never more decimals than a nanovolt: beyond that a meter's digits are noise.
const int MOST_DECIMALS = 9;

// Room for any finite double printed with MOST_DECIMALS decimals: a sign,
// 309 integer digits, the point, the decimals and the terminating zero.
enum { ANSWER_TEXT_SIZE = 400 };

// One connection, opened afresh when an option is chosen and kept to the
// end of the option (and of the program), closed after any failure so that
// the next attempt starts afresh with *IDN? and *CLS.
struct BenchConnection {
    InstrumentLink link;
    bool open;
    bool measuringVolts;  // configured for DC volts since it was opened or last asked for a temperature
    int decimals;         // the printed decimals of the resolution the meter took
};

// Takes one answer's reading and the decimals it is printed to; on failure
// names the step that failed.
typedef int (*InstrumentReading)(BenchConnection *connection, double *reading, int *decimals, const char **step,
                                 InstrumentFault *fault);
// Gets the instrument ready to be read once it has been identified and
// cleared; on failure names the step.
typedef int (*InstrumentSetup)(BenchConnection *connection, const char **step, InstrumentFault *fault);

// One prompt and the instrument that may answer it, which the environment
// names (read once).
struct BenchInstrument {
    const char *prompt;
    const char *invalidEntry;  // the typed entry's message when it cannot be read
    const char *variable;      // the environment variable that names the instrument
    const char *name;          // how its failure line calls it
    const char *addressStep;   // what its failure line says for an address that cannot be read
    InstrumentSetup setUp;
    InstrumentReading read;
    bool looked;  // the variable has been read
    bool named;   // it names an instrument
    bool usable;  // the address could be read
    InstrumentAddress address;
    InstrumentFault addressFault;
};

const char CONNECT_STEP[] = "connecting";
const char IDENTIFY_STEP[] = "identifying it (*IDN?)";
const char CLEAR_STEP[] = "clearing it (*CLS)";
const char CONFIGURE_STEP[] = "setting it to DC volts (CONF:VOLT:DC)";
const char READ_VOLTS_STEP[] = "reading DC volts (READ?)";
const char READ_TEMPERATURE_STEP[] = "reading the temperature (MEAS:TEMP?)";

// The fewest decimals whose last digit is no larger than the resolution
// (within a part per million, for a resolution such as 1E-06 that the
// meter states in decimal); 1e-6 V prints to the microvolt.
int DecimalsOf(double resolution) {
    int decimals = 0;
    double unit = 1.0;
    while (decimals < MOST_DECIMALS && unit > resolution * (1.0 + 1e-6)) {
        unit /= 10.0;
        decimals++;
    }
    return decimals;
}

// DC volts on the one fixed range, once per connection (and again after a
// temperature, which takes a meter off DC volts), at a resolution the
// bench can use.
int ConfigureMeter(BenchConnection *connection, const char **step, InstrumentFault *fault) {
    *step = CONFIGURE_STEP;
    if (connection->measuringVolts)
        return 0;
    double taken = 0.0;
    if (ConfigureDcVolts(&connection->link, METER_RANGE_VOLTS, METER_RESOLUTION_VOLTS, &taken, fault) != 0 ||
        CheckMeterResolution(taken, fault) != 0)
        return -1;
    connection->decimals = DecimalsOf(taken);
    connection->measuringVolts = true;
    return 0;
}

// The mean of the meter's readings, taken once DAC0 has settled.
int ReadMeter(BenchConnection *connection, double *reading, int *decimals, const char **step,
              InstrumentFault *fault) {
    if (ConfigureMeter(connection, step, fault) != 0)
        return -1;
    WaitForDacSettling();
    *step = READ_VOLTS_STEP;
    double readings[METER_READINGS];
    if (ReadDcVolts(&connection->link, METER_READINGS, readings, fault) != 0)
        return -1;
    ReadingSummary summary;
    SummariseReadings(readings, METER_READINGS, &summary);
    *reading = summary.mean;
    *decimals = connection->decimals;
    return 0;
}

// The thermometer is set to degrees C at each reading; nothing before.
int ThermometerReady(BenchConnection *, const char **, InstrumentFault *) { return 0; }

int ReadThermometer(BenchConnection *connection, double *reading, int *decimals, const char **step,
                    InstrumentFault *fault) {
    *step = READ_TEMPERATURE_STEP;
    *decimals = TEMPERATURE_DECIMALS;
    // A meter asked for a temperature leaves DC volts.
    connection->measuringVolts = false;
    return ReadTemperature(&connection->link, reading, fault);
}

BenchInstrument meter = {"Please enter the voltage your meter reads: ",
                         "Invalid meter voltage.  Aborting calibration.\n",
                         "VANTREL_METER",
                         "meter",
                         "reading its address in VANTREL_METER",
                         ConfigureMeter,
                         ReadMeter,
                         false,
                         false,
                         false,
                         {},
                         {}};
BenchInstrument thermometer = {"Please enter the current temperature degrees Celsius: ",
                               "Invalid temperature.  Aborting calibration.\n",
                               "VANTREL_THERMOMETER",
                               "thermometer",
                               "reading its address in VANTREL_THERMOMETER",
                               ThermometerReady,
                               ReadThermometer,
                               false,
                               false,
                               false,
                               {},
                               {}};
BenchConnection meterConnection = {};
BenchConnection thermometerConnection = {};

void LookUp(BenchInstrument *instrument) {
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
BenchConnection *ConnectionOf(const BenchInstrument *instrument) {
    if (instrument == &thermometer) {
        LookUp(&meter);
        if (meter.named && meter.usable && SameInstrumentAddress(&meter.address, &thermometer.address))
            return &meterConnection;
        return &thermometerConnection;
    }
    return &meterConnection;
}

void Drop(BenchConnection *connection) {
    if (connection->open) {
        CloseInstrument(&connection->link);
        connection->open = false;
    }
}

// The failure's one line; the connection is dropped, whatever state the
// instrument was left in.
int Fail(const char *before, const BenchInstrument *instrument, BenchConnection *connection, const char *step,
         const InstrumentFault *fault) {
    char line[INSTRUMENT_LINE_SIZE];
    FormatInstrumentFailure(instrument->name, &instrument->address, step, fault, line);
    printf("%s%s\n", before, line);
    if (connection != nullptr)
        Drop(connection);
    return -1;
}

// Opened, identified, cleared and set up to be read, or -1 with the step
// that failed; a connection already open is used as it is.
int Ready(const BenchInstrument *instrument, BenchConnection *connection, const char **step,
          InstrumentFault *fault) {
    if (!connection->open) {
        *step = CONNECT_STEP;
        if (OpenInstrument(&instrument->address, &connection->link, fault) != 0)
            return -1;
        connection->open = true;
        connection->measuringVolts = false;
        InstrumentIdentity identity = {};
        *step = IDENTIFY_STEP;
        if (IdentifyInstrument(&connection->link, &identity, fault) != 0)
            return -1;
        *step = CLEAR_STEP;
        if (ClearInstrument(&connection->link, fault) != 0)
            return -1;
    }
    return instrument->setUp(connection, step, fault);
}

// Reads back the text printed as the answer ("-12.345678"), as the console
// reads a typed one, so that the value used is exactly what was shown.
int ReadBack(const char *text, double *value) {
    DecimalText number;
    bool negative = *text == '-';
    if (negative)
        text++;
    DecimalStart(&number, negative);
    while (*text >= '0' && *text <= '9')
        DecimalAddIntegerDigit(&number, *text++);
    if (*text == '.') {
        text++;
        while (*text >= '0' && *text <= '9')
            DecimalAddFractionDigit(&number, *text++);
    }
    if (*text != '\0')
        return -1;
    return DecimalToDouble(&number, value);
}

// One attempt at a reading, the instrument made ready first if it is not.
int TryReading(const BenchInstrument *instrument, BenchConnection *connection, double *reading, int *decimals,
               const char **step, InstrumentFault *fault) {
    if (Ready(instrument, connection, step, fault) != 0)
        return -1;
    return instrument->read(connection, reading, decimals, step, fault);
}

// The prompt answered by its instrument: the reading printed after it as
// if typed, and the printed text's value handed back. A reading that fails
// is tried once more on a new connection (a meter that dropped its socket
// or its line for a moment); only the second failure ends the option.
int AnswerFromInstrument(BenchInstrument *instrument, double *value) {
    printf("%s", instrument->prompt);
    BenchConnection *connection = ConnectionOf(instrument);
    if (!instrument->usable)
        return Fail("\n", instrument, nullptr, instrument->addressStep, &instrument->addressFault);
    double reading = 0.0;
    int decimals = 0;
    const char *step = "";
    InstrumentFault fault = {};
    if (TryReading(instrument, connection, &reading, &decimals, &step, &fault) != 0) {
        Drop(connection);
        if (TryReading(instrument, connection, &reading, &decimals, &step, &fault) != 0)
            return Fail("\n", instrument, connection, step, &fault);
    }
    // Read as it was, but no room is at it: another unit, or a broken probe.
    if (instrument == &thermometer && CheckRoomTemperature(reading, &fault) != 0)
        return Fail("\n", instrument, nullptr, step, &fault);
    char text[ANSWER_TEXT_SIZE];
    int length = snprintf(text, sizeof text, "%.*f", decimals, reading);
    if (!isfinite(reading) || length <= 0 || length >= (int)sizeof text || ReadBack(text, value) != 0) {
        fault.code = INSTRUMENT_ERR_GARBLED;
        snprintf(fault.detail, sizeof fault.detail, "a reading of %g", reading);
        return Fail("\n", instrument, connection, step, &fault);
    }
    printf("%s\n", text);
    return 0;
}

int Ask(BenchInstrument *instrument, double *value) {
    LookUp(instrument);
    if (instrument->named)
        return AnswerFromInstrument(instrument, value);
    if (AskDouble(instrument->prompt, value) != 0) {
        printf("%s", instrument->invalidEntry);
        return -1;
    }
    return 0;
}

// An instrument the option will read, opened afresh, identified, cleared
// and set up; its failure said at once, on the line after the menu's
// answer.
int Prepare(BenchInstrument *instrument) {
    LookUp(instrument);
    if (!instrument->named)
        return 0;
    if (!instrument->usable)
        return Fail("", instrument, nullptr, instrument->addressStep, &instrument->addressFault);
    BenchConnection *connection = ConnectionOf(instrument);
    const char *step = "";
    InstrumentFault fault = {};
    if (Ready(instrument, connection, &step, &fault) != 0)
        return Fail("", instrument, connection, step, &fault);
    return 0;
}

}  // namespace

int AskMeterVoltage(double *volts) { return Ask(&meter, volts); }

int AskTemperature(double *celsius) { return Ask(&thermometer, celsius); }

int PrepareInstruments(bool readsMeter, bool readsThermometer) {
    // Afresh at each option: a meter switched off and on since the last
    // one is found here, not at its first reading.
    Drop(&meterConnection);
    Drop(&thermometerConnection);
    if (readsMeter && Prepare(&meter) != 0)
        return -1;
    if (readsThermometer && Prepare(&thermometer) != 0)
        return -1;
    return 0;
}
