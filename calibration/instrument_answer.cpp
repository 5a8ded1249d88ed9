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

// One connection, kept open from the first prompt that needs it to the end
// of the program, and closed after any failure so that the next prompt
// starts afresh with *IDN? and *CLS.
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

// One prompt and the instrument that may answer it, which the environment
// names (read once).
struct BenchInstrument {
    const char *prompt;
    const char *invalidEntry;  // the typed entry's message when it cannot be read
    const char *variable;      // the environment variable that names the instrument
    const char *name;          // how its failure line calls it
    const char *addressStep;   // what its failure line says for an address that cannot be read
    InstrumentReading read;
    bool looked;  // the variable has been read
    bool named;   // it names an instrument
    bool usable;  // the address could be read
    InstrumentAddress address;
    InstrumentFault addressFault;
};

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
// temperature, which takes a meter off DC volts).
int ConfigureMeter(BenchConnection *connection, InstrumentFault *fault) {
    if (connection->measuringVolts)
        return 0;
    double taken = 0.0;
    if (ConfigureDcVolts(&connection->link, METER_RANGE_VOLTS, METER_RESOLUTION_VOLTS, &taken, fault) != 0)
        return -1;
    if (!(taken <= METER_RANGE_VOLTS)) {
        fault->code = INSTRUMENT_ERR_GARBLED;
        snprintf(fault->detail, sizeof fault->detail, "VOLT:DC:RES? gave %g V, coarser than the range", taken);
        return -1;
    }
    connection->decimals = DecimalsOf(taken);
    connection->measuringVolts = true;
    return 0;
}

// The mean of the meter's readings, taken once DAC0 has settled.
int ReadMeter(BenchConnection *connection, double *reading, int *decimals, const char **step,
              InstrumentFault *fault) {
    *step = CONFIGURE_STEP;
    if (ConfigureMeter(connection, fault) != 0)
        return -1;
    WaitForDacSettling();
    *step = READ_VOLTS_STEP;
    double readings[METER_READINGS];
    if (ReadDcVolts(&connection->link, METER_READINGS, readings, fault) != 0)
        return -1;
    double sum = 0.0;
    for (int i = 0; i < METER_READINGS; i++)
        sum += readings[i];
    *reading = sum / METER_READINGS;
    *decimals = connection->decimals;
    return 0;
}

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

bool SameAddress(const InstrumentAddress *a, const InstrumentAddress *b) {
    if (a->transport != b->transport)
        return false;
    if (a->transport == INSTRUMENT_TCP)
        return a->port == b->port && strcmp(a->host, b->host) == 0;
    return strcmp(a->path, b->path) == 0;
}

// One instrument at one address serves both prompts through one
// connection: a bench meter that also reads temperature, or one simulated
// meter, talks to one client at a time.
BenchConnection *ConnectionOf(const BenchInstrument *instrument) {
    if (instrument == &thermometer) {
        LookUp(&meter);
        if (meter.named && meter.usable && SameAddress(&meter.address, &thermometer.address))
            return &meterConnection;
        return &thermometerConnection;
    }
    return &meterConnection;
}

// The failure's one line, on a line of its own after the prompt; the
// connection is dropped, whatever state the instrument was left in.
int Fail(const BenchInstrument *instrument, BenchConnection *connection, const char *step,
         const InstrumentFault *fault) {
    char line[INSTRUMENT_LINE_SIZE];
    FormatInstrumentFailure(instrument->name, &instrument->address, step, fault, line);
    printf("\n%s\n", line);
    if (connection != nullptr && connection->open) {
        CloseInstrument(&connection->link);
        connection->open = false;
    }
    return -1;
}

int Connect(const BenchInstrument *instrument, BenchConnection *connection) {
    if (!instrument->usable)
        return Fail(instrument, nullptr, instrument->addressStep, &instrument->addressFault);
    if (connection->open)
        return 0;
    InstrumentFault fault = {};
    if (OpenInstrument(&instrument->address, &connection->link, &fault) != 0)
        return Fail(instrument, nullptr, "connecting", &fault);
    connection->open = true;
    connection->measuringVolts = false;
    InstrumentIdentity identity = {};
    if (IdentifyInstrument(&connection->link, &identity, &fault) != 0)
        return Fail(instrument, connection, "identifying it (*IDN?)", &fault);
    if (ClearInstrument(&connection->link, &fault) != 0)
        return Fail(instrument, connection, "clearing it (*CLS)", &fault);
    return 0;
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

// The prompt answered by its instrument: the reading printed after it as
// if typed, and the printed text's value handed back.
int AnswerFromInstrument(BenchInstrument *instrument, double *value) {
    printf("%s", instrument->prompt);
    BenchConnection *connection = ConnectionOf(instrument);
    if (Connect(instrument, connection) != 0)
        return -1;
    double reading = 0.0;
    int decimals = 0;
    const char *step = "";
    InstrumentFault fault = {};
    if (instrument->read(connection, &reading, &decimals, &step, &fault) != 0)
        return Fail(instrument, connection, step, &fault);
    char text[ANSWER_TEXT_SIZE];
    int length = snprintf(text, sizeof text, "%.*f", decimals, reading);
    if (!isfinite(reading) || length <= 0 || length >= (int)sizeof text || ReadBack(text, value) != 0) {
        fault.code = INSTRUMENT_ERR_GARBLED;
        snprintf(fault.detail, sizeof fault.detail, "a reading of %g", reading);
        return Fail(instrument, connection, step, &fault);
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

}  // namespace

int AskMeterVoltage(double *volts) { return Ask(&meter, volts); }

int AskTemperature(double *celsius) { return Ask(&thermometer, celsius); }
