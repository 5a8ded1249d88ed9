#ifndef INSTRUMENTS_BENCH_METER_H
#define INSTRUMENTS_BENCH_METER_H

#include <stdint.h>

#include "instruments/instrument.h"

// How vantrel-cal and vantrel-device verify read the reference meter on
// DAC0/AIN0 and the thermometer: the same range, resolution, settle time
// and judgement of a reading in both.

// One fixed range, 10 V DC, which holds every test voltage of both (0.125
// to 4.5 V): no range change, with its own settling and its own error,
// between two points. 1 µV on it is 6 1/2 digits.
const double METER_RANGE_VOLTS = 10.0;
const double METER_RESOLUTION_VOLTS = 1e-6;
// The coarsest resolution the bench works with: a 5 1/2-digit meter's on
// its 10 V range. A coarser one would round every reading past what a
// calibration or a verification can use (a meter stating 1 V made the
// fitted constants 13 times worse).
const double METER_COARSEST_VOLTS = 1e-5;

// No room a calibration is done in lies outside: a thermometer reading
// beyond is in another unit, or broken.
const double ROOM_LOWEST_CELSIUS = -10.0;
const double ROOM_HIGHEST_CELSIUS = 60.0;

enum {
    // The wait after DAC0 is set before the meter is read: the output
    // settles within microseconds and the jumper's wiring within a few
    // milliseconds; 100 ms covers both many times over and the meter's
    // input filter.
    METER_SETTLE_MS = 100
};

// Waits METER_SETTLE_MS (at least: a signal does not cut it short).
void WaitForDacSettling(void);

// 0 for a resolution the meter took (VOLT:DC:RES?) that the bench can use;
// -1 with INSTRUMENT_ERR_TOO_COARSE (or INSTRUMENT_ERR_GARBLED for one not
// above zero and finite) in *fault.
int CheckMeterResolution(double taken, InstrumentFault *fault);

// 0 for a temperature a room can be at; -1 with INSTRUMENT_ERR_IMPLAUSIBLE
// in *fault for one outside ROOM_LOWEST_CELSIUS to ROOM_HIGHEST_CELSIUS.
int CheckRoomTemperature(double celsius, InstrumentFault *fault);

// count readings of one standard: their mean, their sample standard
// deviation (n - 1; 0 for one reading) and the mean's Type A standard
// uncertainty, spread / sqrt(count).
struct ReadingSummary {
    int32_t count;
    double mean;
    double spread;
    double typeA;
};
void SummariseReadings(const double *values, int32_t count, ReadingSummary *summary);

#endif
