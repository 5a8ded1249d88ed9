#ifndef INSTRUMENTS_BENCH_METER_H
#define INSTRUMENTS_BENCH_METER_H

// How vantrel-cal and vantrel-device verify read the reference meter on
// DAC0/AIN0: the same range, resolution and settle time in both.

// One fixed range for every test voltage (0.125 V to 4.5 V), so that no
// range change, with its own settling and its own error, falls between two
// points.
const double METER_RANGE_VOLTS = 10.0;
// 6 1/2 digits on that range.
const double METER_RESOLUTION_VOLTS = 1e-6;

// The wait after DAC0 is set before the meter is read: the DAC itself
// settles in microseconds, but the meter's input filter and its first
// integration after a step of up to 4.5 V take tens of milliseconds; 100 ms
// leaves the step far below the meter's resolution.
enum { DAC_SETTLE_MS = 100 };

// Waits DAC_SETTLE_MS.
void WaitForDacSettling(void);

#endif
