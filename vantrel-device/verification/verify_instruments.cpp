#include "vantrel-device/verification/verify_instruments.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "numbers/number_scan.h"
#include "vantrel-device/basics/clock.h"
#include "vantrel-device/basics/interruption.h"
#include "vantrel-device/basics/problem.h"
#include "vantrel-device/record/standard_terms.h"
#include "vantrel-device/verification/reference_checks.h"

namespace {

// The two endings a problem message can have: the first for faults while opening, before any point
// is measured, the second for faults while reading.
const char NOTHING_VERIFIED[] = "nothing verified";
const char NOTHING_RECORDED[] = "nothing recorded";

enum { SHOWN_ADDRESS = 96, SHOWN_FIELD = INSTRUMENT_FIELD_SIZE, STEP_SIZE = INSTRUMENT_COMMAND_SIZE * 2 };

// The record's standard of each kind, and the serial the standards file
// names for it.
RecordStandard *StandardOf(VerificationRecord *record, BenchKind kind) {
    return kind == BENCH_METER ? &record->meter : &record->thermometer;
}

const char *NamedSerial(const ReferenceStandards *standards, BenchKind kind) {
    if (standards == nullptr)
        return nullptr;
    return kind == BENCH_METER ? standards->meterSerial : standards->thermometerSerial;
}

// The step in verify's words: "setting DC volts on its 10 V range"; a
// meter's reading is named by the voltage it was read at.
void NameStep(BenchKind kind, BenchStep step, double expected, char text[STEP_SIZE]) {
    const InstrumentKind *row = &BENCH_KINDS[kind];
    if (step == BENCH_STEP_CONNECT)
        snprintf(text, STEP_SIZE, "connecting");
    else if (step == BENCH_STEP_IDENTIFY)
        snprintf(text, STEP_SIZE, "asking who it is (*IDN?)");
    else if (step == BENCH_STEP_CLEAR)
        snprintf(text, STEP_SIZE, "clearing its status (*CLS)");
    else if (step == BENCH_STEP_SET_UP)
        snprintf(text, STEP_SIZE, "setting %s on its %g %s range", row->quantity, row->range, row->unit);
    else if (kind == BENCH_METER)
        snprintf(text, STEP_SIZE, "reading at %.6f V", expected);
    else
        snprintf(text, STEP_SIZE, "reading %s (%s)", row->quantity, row->readingQuery);
}

int SayFailure(BenchKind kind, const InstrumentAddress *address, BenchStep step, double expected,
               const InstrumentFault *fault, const char *outcome) {
    // A wait given up for an interrupt is no fault of the instrument's: the
    // interrupt's line says what became of the verification.
    if (Interrupted())
        return -1;
    char text[STEP_SIZE];
    NameStep(kind, step, expected, text);
    char line[INSTRUMENT_LINE_SIZE];
    FormatInstrumentFailure(BENCH_KINDS[kind].name, address, text, fault, line);
    return SayProblem("%s; %s", line, outcome);
}

void ShowAddress(const InstrumentAddress *address, char shown[SHOWN_ADDRESS + 1]) {
    ShowValue(address->text, strnlen(address->text, sizeof address->text), SHOWN_ADDRESS, shown);
}

// Each copy is bounded by the record's own field: a longer text is cut and still terminated.
void KeepIdentity(const InstrumentIdentity *identity, RecordInstrument *instrument) {
    snprintf(instrument->maker, sizeof instrument->maker, "%s", identity->maker);
    snprintf(instrument->model, sizeof instrument->model, "%s", identity->model);
    snprintf(instrument->serial, sizeof instrument->serial, "%s", identity->serial);
    snprintf(instrument->firmware, sizeof instrument->firmware, "%s", identity->firmware);
}

// The serial the standards file names for it, if any, must be the one
// the instrument gives.
int CheckSerial(BenchKind kind, const InstrumentAddress *address, const InstrumentIdentity *identity,
                const char *named, const char *standardsPath) {
    if (named == nullptr || named[0] == '\0' || strcmp(named, identity->serial) == 0)
        return 0;
    const char *instrument = BENCH_KINDS[kind].name;
    char where[SHOWN_ADDRESS + 1];
    ShowAddress(address, where);
    char given[SHOWN_FIELD + 1];
    ShowValue(identity->serial, strlen(identity->serial), SHOWN_FIELD, given);
    char wanted[SHOWN_FIELD + 1];
    ShowValue(named, strlen(named), SHOWN_FIELD, wanted);
    char path[PROBLEM_PATH_LIMIT + 1];
    ShowPath(standardsPath, path);
    return SayProblem("the %s at %s is serial '%s' (*IDN?), but %s names the %s's serial '%s': connect that one, or "
                      "name this one; %s",
                      instrument, where, given, path, instrument, wanted, NOTHING_VERIFIED);
}

// One instrument opened (or the meter's connection taken), identified,
// cleared and set up for its kind, its identity and settings into the
// record's standard.
int OpenKind(const VerifyOptions *options, const ReferenceStandards *standards, VerificationRecord *record,
             ReferenceInstruments *instruments, BenchKind kind) {
    const InstrumentAddress *address = &options->instrument[kind];
    BenchConnection *connection = &instruments->connections[kind];
    if (kind != BENCH_METER && instruments->has[BENCH_METER] &&
        SameInstrumentAddress(&options->instrument[BENCH_METER], address))
        connection = instruments->of[BENCH_METER];
    instruments->of[kind] = connection;
    BenchStep step = BENCH_STEP_CONNECT;
    InstrumentFault fault = {};
    if (!connection->open && OpenBenchConnection(connection, address, &step, &fault) != 0)
        return SayFailure(kind, address, step, 0.0, &fault, NOTHING_VERIFIED);
    if (CheckSerial(kind, address, &connection->identity, NamedSerial(standards, kind), options->standards) != 0)
        return -1;
    if (SetUpBenchKind(connection, kind, &fault) != 0)
        return SayFailure(kind, address, BENCH_STEP_SET_UP, 0.0, &fault, NOTHING_VERIFIED);
    const InstrumentKind *row = &BENCH_KINDS[kind];
    RecordStandard *standard = StandardOf(record, kind);
    standard->hasInstrument = true;
    KeepIdentity(&connection->identity, &standard->instrument);
    // The record holds what the meter was read with; the thermometer is set
    // to no range, and states no resolution.
    standard->instrument.range = row->configure != nullptr ? row->range : 0.0;
    standard->instrument.resolution = row->configure != nullptr ? connection->resolution : 0.0;
    standard->instrument.readings = BenchReadings(BENCH_VERIFICATION, kind);
    standard->instrument.settle = (double)row->settleMs / 1000.0;
    // The budget takes the standard's accuracy on the range it is set to.
    if (row->configure != nullptr && RangeHolding(standard, row->range) < 0) {
        char path[PROBLEM_PATH_LIMIT + 1];
        ShowPath(options->standards != nullptr ? options->standards : "", path);
        return SayProblem("%s states no %s range of %g %s or more, which the %s is read on; %s", path, row->name,
                          row->range, row->unit, row->name, NOTHING_VERIFIED);
    }
    return 0;
}

// kind's readings at verify's count into *reading; -1 after saying why.
int ReadKind(ReferenceInstruments *instruments, BenchKind kind, double expected, ReferenceReading *reading) {
    BenchConnection *connection = instruments->of[kind];
    ReadingSummary summary;
    BenchStep step = BENCH_STEP_READ;
    InstrumentFault fault = {};
    if (ReadBenchKind(connection, kind, BenchReadings(BENCH_VERIFICATION, kind), &summary, &step, &fault) != 0)
        return SayFailure(kind, &connection->link.address, step, expected, &fault, NOTHING_RECORDED);
    reading->count = summary.count;
    reading->value = summary.mean;
    reading->spread = summary.spread;
    // What the set-up took: the thermometer states none.
    reading->resolution = BENCH_KINDS[kind].configure != nullptr ? connection->resolution : 0.0;
    return 0;
}

}  // namespace

int OpenReferenceInstruments(const VerifyOptions *options, const ReferenceStandards *standards,
                             VerificationRecord *record, ReferenceInstruments *instruments) {
    memset(instruments, 0, sizeof *instruments);
    for (int32_t k = 0; k < BENCH_KIND_COUNT; k++) {
        instruments->connections[k].setUpFor = BENCH_KIND_COUNT;
        instruments->of[k] = &instruments->connections[k];
    }
    for (int32_t k = 0; k < BENCH_KIND_COUNT; k++) {
        BenchKind kind = (BenchKind)k;
        instruments->has[kind] = options->hasInstrument[kind];
        if (instruments->has[kind] && OpenKind(options, standards, record, instruments, kind) != 0) {
            CloseReferenceInstruments(instruments);
            return -1;
        }
    }
    return 0;
}

int ReadMeterAt(ReferenceInstruments *instruments, double expected, ReferenceReading *reading) {
    if (ReadKind(instruments, BENCH_METER, expected, reading) != 0)
        return -1;
    // One decimal below the resolution's: the mean of several is finer.
    int decimals = DecimalsOfResolution(reading->resolution) + 1;
    printf("Meter reads %.*f V (mean of %d readings, spread %.*f V)", decimals, reading->value, (int)reading->count,
           decimals, reading->spread);
    if (fabs(reading->value - expected) > FAR_OFF * fabs(expected)) {
        printf("\n");
        char where[SHOWN_ADDRESS + 1];
        ShowAddress(&instruments->of[BENCH_METER]->link.address, where);
        double shown = fabs(reading->value) < 0.5e-6 ? 0.0 : reading->value;  // no "-0.000000"
        return SayProblem("the meter at %s reads %.6f V where DAC0 was set to %.6f V, more than %g %% off: is the "
                          "meter on DAC0? %s",
                          where, shown, expected, FAR_OFF * 100.0, NOTHING_RECORDED);
    }
    return 0;
}

int ReadThermometerNow(ReferenceInstruments *instruments, double deviceCelsius, ReferenceReading *reading) {
    if (ReadKind(instruments, BENCH_THERMOMETER, 0.0, reading) != 0)
        return -1;
    printf("Thermometer reads %.3f degrees C (mean of %d readings, spread %.3f degrees C)", reading->value,
           (int)reading->count, reading->spread);
    const InstrumentKind *row = &BENCH_KINDS[BENCH_THERMOMETER];
    char where[SHOWN_ADDRESS + 1];
    ShowAddress(&instruments->of[BENCH_THERMOMETER]->link.address, where);
    if (reading->value < row->plausibleLow || reading->value > row->plausibleHigh) {
        printf("\n");
        return SayProblem("the thermometer at %s reads %.3f degrees C, outside the %g to %g degrees C %s; %s", where,
                          reading->value, row->plausibleLow, row->plausibleHigh, row->plausibleOf, NOTHING_RECORDED);
    }
    // A typed reading this far off is questioned; nobody is there to ask,
    // and a thermometer in Fahrenheit (57.3 in a 14 degree room) must not
    // be recorded as the device's sensor failing.
    if (fabs(reading->value - deviceCelsius) > FAR_OFF_CELSIUS) {
        printf("\n");
        return SayProblem("the thermometer at %s reads %.3f degrees C where the device's own sensor reads %.2f "
                          "degrees C, more than %g degrees C apart: is the thermometer in degrees C, and beside the "
                          "device? %s",
                          where, reading->value, deviceCelsius, FAR_OFF_CELSIUS, NOTHING_RECORDED);
    }
    return 0;
}

void CloseReferenceInstruments(ReferenceInstruments *instruments) {
    for (BenchConnection &connection : instruments->connections)
        CloseBenchConnection(&connection);
}
