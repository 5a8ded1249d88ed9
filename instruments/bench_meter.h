#ifndef INSTRUMENTS_BENCH_METER_H
#define INSTRUMENTS_BENCH_METER_H

// How vantrel-cal and vantrel-device verify read the reference meter on
// DAC0/AIN0: the same range, resolution and settle time in both.

// One fixed range, 10 V DC, which holds every test voltage of both (0.125
// to 4.5 V): no range change, with its own settling and its own error,
// between two points. 1 µV on it is 6 1/2 digits.
const double METER_RANGE_VOLTS = 10.0;
const double METER_RESOLUTION_VOLTS = 1e-6;

enum {
    // The wait after DAC0 is set before the meter is read: the output
    // settles within microseconds and the jumper's wiring within a few
    // milliseconds; 100 ms covers both many times over and the meter's
    // input filter.
    METER_SETTLE_MS = 100
};

// Waits METER_SETTLE_MS (at least: a signal does not cut it short).
void WaitForDacSettling(void);

#endif
