#ifndef INSTRUMENTS_BENCH_INSTRUMENTS_H
#define INSTRUMENTS_BENCH_INSTRUMENTS_H

#include <stdint.h>

#include "instruments/instrument.h"

// The bench's instruments as both programs read them, vantrel-cal and
// vantrel-device verify: the reference meter on DAC0/AIN0 and the
// thermometer, each a row of the kinds' table; how many readings each
// program takes of each; and one layer that opens, identifies, clears, sets
// up, settles, reads and judges them, each fault one InstrumentFault and
// the step it came in. What a program prints stays the program's.

enum BenchKind { BENCH_METER, BENCH_THERMOMETER, BENCH_KIND_COUNT };

// The bench's rows (bench_instruments.cpp says why each figure).
extern const InstrumentKind BENCH_KINDS[BENCH_KIND_COUNT];

// Who reads the bench: each program's row of readings to a reference.
enum BenchUse { BENCH_CALIBRATION, BENCH_VERIFICATION, BENCH_USE_COUNT };
int32_t BenchReadings(BenchUse use, BenchKind kind);

// The steps a bench instrument goes through, which each program names in
// its own words.
enum BenchStep { BENCH_STEP_CONNECT, BENCH_STEP_IDENTIFY, BENCH_STEP_CLEAR, BENCH_STEP_SET_UP, BENCH_STEP_READ };

// One connection, shared by the meter and the thermometer when one
// instrument at one address is both.
struct BenchConnection {
    InstrumentLink link;
    bool open;
    InstrumentIdentity identity;
    BenchKind setUpFor;  // the kind it is set up for now; BENCH_KIND_COUNT: none
    double resolution;   // the resolution that kind's set-up took
};

// Opened, identified (*IDN?) and cleared (*CLS), the identity kept; 0, or
// -1 with the step and its fault and nothing left open.
int OpenBenchConnection(BenchConnection *connection, const InstrumentAddress *address, BenchStep *step,
                        InstrumentFault *fault);
// The same within the caller's timeouts (tests use short ones).
int OpenBenchConnectionWithin(BenchConnection *connection, const InstrumentAddress *address,
                              const InstrumentTimeouts *timeouts, BenchStep *step, InstrumentFault *fault);
void CloseBenchConnection(BenchConnection *connection);

// Set up for kind unless it is already (another kind's reading may have
// undone it), the resolution taken judged: -1 with the fault.
int SetUpBenchKind(BenchConnection *connection, BenchKind kind, InstrumentFault *fault);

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

// kind set up (if it is not), its settle time waited, count readings read
// and summed up: 0, or -1 with the step (set-up or read) and its fault.
int ReadBenchKind(BenchConnection *connection, BenchKind kind, int32_t count, ReadingSummary *summary,
                  BenchStep *step, InstrumentFault *fault);

// 0 for a resolution that kind's judgement takes; -1 with
// INSTRUMENT_ERR_TOO_COARSE (or INSTRUMENT_ERR_GARBLED for one not above
// zero and finite) in *fault.
int CheckBenchResolution(BenchKind kind, double taken, InstrumentFault *fault);
// 0 for a value kind's bench can give; -1 with INSTRUMENT_ERR_IMPLAUSIBLE.
int CheckBenchPlausible(BenchKind kind, double value, InstrumentFault *fault);

// Waits ms (at least: a signal does not cut it short).
void WaitMilliseconds(int32_t ms);

#endif
