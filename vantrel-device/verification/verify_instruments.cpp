#include "vantrel-device/verification/verify_instruments.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/clock.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/basics/problem.h"
#include "vantrel-device/record/standard_terms.h"
#include "vantrel-device/verification/reference_checks.h"

namespace {

const char NOTHING_VERIFIED[] = "nothing verified";
const char NOTHING_RECORDED[] = "nothing recorded";

enum { SHOWN_ADDRESS = 96, SHOWN_FIELD = INSTRUMENT_FIELD_SIZE };

int SayFailure(const char *instrument, const InstrumentAddress *address, const char *step,
               const InstrumentFault *fault, const char *outcome) {
    char line[INSTRUMENT_LINE_SIZE];
    FormatInstrumentFailure(instrument, address, step, fault, line);
    return SayProblem("%s; %s", line, outcome);
}

void ShowAddress(const InstrumentLink *link, char shown[SHOWN_ADDRESS + 1]) {
    ShowValue(link->address.text, strnlen(link->address.text, sizeof link->address.text), SHOWN_ADDRESS, shown);
}

void KeepIdentity(const InstrumentIdentity *identity, RecordInstrument *instrument) {
    snprintf(instrument->maker, sizeof instrument->maker, "%s", identity->maker);
    snprintf(instrument->model, sizeof instrument->model, "%s", identity->model);
    snprintf(instrument->serial, sizeof instrument->serial, "%s", identity->serial);
    snprintf(instrument->firmware, sizeof instrument->firmware, "%s", identity->firmware);
}

// The serial the standards file names for it, if any, must be the one
// the instrument gives.
int CheckSerial(const char *instrument, const InstrumentLink *link, const InstrumentIdentity *identity,
                const char *named, const char *standardsPath) {
    if (named == nullptr || named[0] == '\0' || strcmp(named, identity->serial) == 0)
        return 0;
    char where[SHOWN_ADDRESS + 1];
    ShowAddress(link, where);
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

// Opened, identified and cleared: the first steps of either instrument.
int Identify(const char *instrument, const InstrumentAddress *address, InstrumentLink *link,
             InstrumentIdentity *identity) {
    InstrumentFault fault;
    memset(&fault, 0, sizeof fault);
    if (OpenInstrument(address, link, &fault) != 0)
        return SayFailure(instrument, address, "connecting", &fault, NOTHING_VERIFIED);
    if (IdentifyInstrument(link, identity, &fault) != 0)
        return SayFailure(instrument, address, "asking who it is (*IDN?)", &fault, NOTHING_VERIFIED);
    if (ClearInstrument(link, &fault) != 0)
        return SayFailure(instrument, address, "clearing its status (*CLS)", &fault, NOTHING_VERIFIED);
    return 0;
}

int OpenMeter(const VerifyOptions *options, const ReferenceStandards *standards, VerificationRecord *record,
              ReferenceInstruments *instruments) {
    InstrumentIdentity identity;
    if (Identify("meter", &options->meter, &instruments->meter, &identity) != 0 ||
        CheckSerial("meter", &instruments->meter, &identity, standards != nullptr ? standards->meterSerial : nullptr,
                    options->standards) != 0)
        return -1;
    InstrumentFault fault;
    memset(&fault, 0, sizeof fault);
    double taken = 0.0;
    char step[96];
    snprintf(step, sizeof step, "setting DC volts on its %g V range", METER_RANGE_VOLTS);
    if (ConfigureDcVolts(&instruments->meter, METER_RANGE_VOLTS, METER_RESOLUTION_VOLTS, &taken, &fault) != 0)
        return SayFailure("meter", &options->meter, step, &fault, NOTHING_VERIFIED);
    // One the bench cannot use rounds every reading past what a
    // verification can tell.
    if (CheckMeterResolution(taken, &fault) != 0)
        return SayFailure("meter", &options->meter, step, &fault, NOTHING_VERIFIED);
    RecordInstrument *meter = &record->meter.instrument;
    record->meter.hasInstrument = true;
    KeepIdentity(&identity, meter);
    meter->range = METER_RANGE_VOLTS;
    meter->resolution = taken;
    meter->readings = METER_READINGS;
    meter->settle = (double)METER_SETTLE_MS / 1000.0;
    // The budget takes the standard's accuracy on the range it is set to.
    if (RangeHolding(&record->meter, METER_RANGE_VOLTS) < 0) {
        char path[PROBLEM_PATH_LIMIT + 1];
        ShowPath(options->standards != nullptr ? options->standards : "", path);
        return SayProblem("%s states no meter range of %g V or more, which the meter is read on; %s", path,
                          METER_RANGE_VOLTS, NOTHING_VERIFIED);
    }
    return 0;
}

int OpenThermometer(const VerifyOptions *options, const ReferenceStandards *standards, VerificationRecord *record,
                    ReferenceInstruments *instruments) {
    InstrumentIdentity identity;
    if (instruments->hasMeter && SameInstrumentAddress(&options->meter, &options->thermometer)) {
        instruments->thermometerIsMeter = true;
        RecordInstrument *meter = &record->meter.instrument;
        snprintf(identity.maker, sizeof identity.maker, "%s", meter->maker);
        snprintf(identity.model, sizeof identity.model, "%s", meter->model);
        snprintf(identity.serial, sizeof identity.serial, "%s", meter->serial);
        snprintf(identity.firmware, sizeof identity.firmware, "%s", meter->firmware);
    } else if (Identify("thermometer", &options->thermometer, &instruments->thermometer, &identity) != 0) {
        return -1;
    }
    InstrumentLink *link = instruments->thermometerIsMeter ? &instruments->meter : &instruments->thermometer;
    if (CheckSerial("thermometer", link, &identity,
                    standards != nullptr ? standards->thermometerSerial : nullptr, options->standards) != 0)
        return -1;
    record->thermometer.hasInstrument = true;
    KeepIdentity(&identity, &record->thermometer.instrument);
    record->thermometer.instrument.readings = THERMOMETER_READINGS;
    return 0;
}

void MeanAndSpread(const double *values, int32_t count, double *mean, double *spread) {
    ReadingSummary summary;
    SummariseReadings(values, count, &summary);
    *mean = summary.mean;
    *spread = summary.spread;
}

}  // namespace

int OpenReferenceInstruments(const VerifyOptions *options, const ReferenceStandards *standards,
                             VerificationRecord *record, ReferenceInstruments *instruments) {
    memset(instruments, 0, sizeof *instruments);
    instruments->meter.handle = -1;
    instruments->thermometer.handle = -1;
    instruments->hasMeter = options->hasMeter;
    instruments->hasThermometer = options->hasThermometer;
    if ((options->hasMeter && OpenMeter(options, standards, record, instruments) != 0) ||
        (options->hasThermometer && OpenThermometer(options, standards, record, instruments) != 0)) {
        CloseReferenceInstruments(instruments);
        return -1;
    }
    return 0;
}

int ReadMeterAt(ReferenceInstruments *instruments, const VerificationRecord *record, double expected,
                ReferenceReading *reading) {
    InstrumentLink *link = &instruments->meter;
    WaitForDacSettling();
    double values[METER_READINGS];
    InstrumentFault fault;
    memset(&fault, 0, sizeof fault);
    if (ReadDcVolts(link, METER_READINGS, values, &fault) != 0) {
        char step[64];
        snprintf(step, sizeof step, "reading at %.6f V", expected);
        return SayFailure("meter", &link->address, step, &fault, NOTHING_RECORDED);
    }
    reading->count = METER_READINGS;
    reading->resolution = record->meter.instrument.resolution;
    MeanAndSpread(values, METER_READINGS, &reading->value, &reading->spread);
    // One decimal below the resolution: the mean of several is finer.
    int decimals = SignificantDecimals(reading->resolution, 1) + 1;
    printf("Meter reads %.*f V (mean of %d readings, spread %.*f V)", decimals, reading->value, (int)reading->count,
           decimals, reading->spread);
    if (fabs(reading->value - expected) > FAR_OFF * fabs(expected)) {
        printf("\n");
        char where[SHOWN_ADDRESS + 1];
        ShowAddress(link, where);
        double shown = fabs(reading->value) < 0.5e-6 ? 0.0 : reading->value;  // no "-0.000000"
        return SayProblem("the meter at %s reads %.6f V where DAC0 was set to %.6f V, more than %g %% off: is the "
                          "meter on DAC0? %s",
                          where, shown, expected, FAR_OFF * 100.0, NOTHING_RECORDED);
    }
    return 0;
}

int ReadThermometerNow(ReferenceInstruments *instruments, double deviceCelsius, ReferenceReading *reading) {
    InstrumentLink *link = instruments->thermometerIsMeter ? &instruments->meter : &instruments->thermometer;
    double values[THERMOMETER_READINGS];
    for (int32_t i = 0; i < THERMOMETER_READINGS; i++) {
        InstrumentFault fault;
        memset(&fault, 0, sizeof fault);
        if (ReadTemperature(link, &values[i], &fault) != 0)
            return SayFailure("thermometer", &link->address, "reading the temperature (MEAS:TEMP?)", &fault,
                              NOTHING_RECORDED);
    }
    reading->count = THERMOMETER_READINGS;
    reading->resolution = 0.0;  // MEAS:TEMP? states none
    MeanAndSpread(values, THERMOMETER_READINGS, &reading->value, &reading->spread);
    printf("Thermometer reads %.3f degrees C (mean of %d readings, spread %.3f degrees C)", reading->value,
           (int)reading->count, reading->spread);
    if (reading->value < ROOM_LOWEST_CELSIUS || reading->value > ROOM_HIGHEST_CELSIUS) {
        printf("\n");
        char where[SHOWN_ADDRESS + 1];
        ShowAddress(link, where);
        return SayProblem("the thermometer at %s reads %.3f degrees C, outside the -10 to 60 degrees C of a room; %s",
                          where, reading->value, NOTHING_RECORDED);
    }
    // A typed reading this far off is questioned; nobody is there to ask,
    // and a thermometer in Fahrenheit (57.3 in a 14 degree room) must not
    // be recorded as the device's sensor failing.
    if (fabs(reading->value - deviceCelsius) > FAR_OFF_CELSIUS) {
        printf("\n");
        char where[SHOWN_ADDRESS + 1];
        ShowAddress(link, where);
        return SayProblem("the thermometer at %s reads %.3f degrees C where the device's own sensor reads %.2f "
                          "degrees C, more than %g degrees C apart: is the thermometer in degrees C, and beside the device? %s",
                          where, reading->value, deviceCelsius, FAR_OFF_CELSIUS, NOTHING_RECORDED);
    }
    return 0;
}

void CloseReferenceInstruments(ReferenceInstruments *instruments) {
    if (instruments->meter.open)
        CloseInstrument(&instruments->meter);
    if (instruments->thermometer.open)
        CloseInstrument(&instruments->thermometer);
}
