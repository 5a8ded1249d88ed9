#include "instruments/bench_instruments.h"

#include <math.h>
#include <string.h>

#include "instruments/instrument_fault.h"
#include "instruments/instrument_numbers.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <errno.h>
#include <time.h>
#endif

const InstrumentKind BENCH_KINDS[BENCH_KIND_COUNT] = {
    // The meter: DC volts on one fixed range, 10 V, which holds every test
    // voltage of both programs (0.125 to 4.5 V), so that no range change,
    // with its own settling and its own error, comes between two points; 1
    // µV on it is 6 1/2 digits. A 5 1/2-digit meter's 10 µV there is the
    // coarsest either program works with: a coarser one rounds every
    // reading past what a calibration can use (a meter stating 1 V made the
    // fitted constants 13 times worse). DAC0 settles within microseconds
    // and the jumper's wiring within a few milliseconds: 100 ms covers both
    // many times over and the meter's input filter.
    {"meter", "DC volts", "V", "CONF:VOLT:DC", 10.0, 1e-6, "VOLT:DC:RES?", "SAMP:COUN", nullptr, "READ?", false,
     -INFINITY, "", 1e-5, "a 5 1/2-digit meter's", -INFINITY, INFINITY, "", 100},
    // The thermometer keeps the unit it was last set to: one left in
    // Fahrenheit would read a room as 70 "degrees C", so each reading is
    // asked in Celsius. No room a calibration is done in lies outside -10
    // to 60 degrees C: a reading beyond is in another unit, or broken.
    {"thermometer", "the temperature", "degrees C", nullptr, 0.0, 0.0, nullptr, nullptr, "UNIT:TEMP C", "MEAS:TEMP?",
     true, -273.15, "below absolute zero", 0.0, "", -10.0, 60.0, "of a room", 0},
};

namespace {

// Readings to one reference, a program's row each. vantrel-cal: the mean
// of five quiets the meter's own noise without slowing a point much (a
// reading takes 20 to 100 ms), and a temperature read once, to the
// hundredth of a degree as a technician reads one. verify: ten readings'
// spread is the reference's Type A term with 9 degrees of freedom (at 10
// power-line cycles they take 2 to 4 s a point, under half a minute a
// verification), and the thermometer's five its own.
const int32_t READINGS[BENCH_USE_COUNT][BENCH_KIND_COUNT] = {
    {5, 1},   // BENCH_CALIBRATION
    {10, 5},  // BENCH_VERIFICATION
};

}  // namespace

int32_t BenchReadings(BenchUse use, BenchKind kind) { return READINGS[use][kind]; }

void WaitMilliseconds(int32_t ms) {
#if defined(_WIN32)
    Sleep((DWORD)ms);
#else
    struct timespec left = {ms / 1000, (long)(ms % 1000) * 1000000L};
    // A signal cuts the wait short; the rest of it is still waited.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
#endif
}

int OpenBenchConnectionWithin(BenchConnection *connection, const InstrumentAddress *address,
                              const InstrumentTimeouts *timeouts, BenchStep *step, InstrumentFault *fault) {
    memset(connection, 0, sizeof *connection);
    connection->link.channel.handle = -1;
    connection->setUpFor = BENCH_KIND_COUNT;
    *step = BENCH_STEP_CONNECT;
    if (OpenInstrumentWithin(address, timeouts, &connection->link, fault) != 0)
        return -1;
    connection->open = true;
    *step = BENCH_STEP_IDENTIFY;
    if (IdentifyInstrument(&connection->link, &connection->identity, fault) == 0) {
        *step = BENCH_STEP_CLEAR;
        if (ClearInstrument(&connection->link, fault) == 0)
            return 0;
    }
    // After a failed step the instrument's state is unknown.
    CloseBenchConnection(connection);
    return -1;
}

int OpenBenchConnection(BenchConnection *connection, const InstrumentAddress *address, BenchStep *step,
                        InstrumentFault *fault) {
    InstrumentTimeouts timeouts = {INSTRUMENT_CONNECT_TIMEOUT_MS, INSTRUMENT_REPLY_TIMEOUT_MS,
                                   INSTRUMENT_READING_TIMEOUT_MS};
    return OpenBenchConnectionWithin(connection, address, &timeouts, step, fault);
}

void CloseBenchConnection(BenchConnection *connection) {
    if (connection->open)
        CloseInstrument(&connection->link);
    connection->open = false;
    connection->setUpFor = BENCH_KIND_COUNT;
}

int CheckBenchResolution(BenchKind kind, double taken, InstrumentFault *fault) {
    const InstrumentKind *row = &BENCH_KINDS[kind];
    char shown[INSTRUMENT_NUMBER_SIZE];
    FormatInstrumentNumber(taken, shown);
    if (!(taken > 0.0) || !isfinite(taken)) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_GARBLED, "%s gave %s %s: a resolution is above zero",
                           row->resolutionQuery, shown, row->unit);
        return -1;
    }
    // A part per million of slack: 1.0E-05 as a meter writes it is the limit itself.
    if (row->coarsest > 0.0 && taken > row->coarsest * (1.0 + 1e-6)) {
        char coarsest[INSTRUMENT_NUMBER_SIZE];
        char range[INSTRUMENT_NUMBER_SIZE];
        FormatInstrumentNumber(row->coarsest, coarsest);
        FormatInstrumentNumber(row->range, range);
        SetInstrumentFault(fault, INSTRUMENT_ERR_TOO_COARSE, "%s gave %s %s; the bench needs %s %s or finer on the %s %s range, %s",
                           row->resolutionQuery, shown, row->unit, coarsest, row->unit, range, row->unit,
                           row->coarsestIs);
        return -1;
    }
    return 0;
}

int CheckBenchPlausible(BenchKind kind, double value, InstrumentFault *fault) {
    const InstrumentKind *row = &BENCH_KINDS[kind];
    if (value >= row->plausibleLow && value <= row->plausibleHigh)
        return 0;
    char shown[INSTRUMENT_NUMBER_SIZE];
    char low[INSTRUMENT_NUMBER_SIZE];
    char high[INSTRUMENT_NUMBER_SIZE];
    FormatInstrumentNumber(value, shown);
    FormatInstrumentNumber(row->plausibleLow, low);
    FormatInstrumentNumber(row->plausibleHigh, high);
    SetInstrumentFault(fault, INSTRUMENT_ERR_IMPLAUSIBLE, "%s %s, outside the %s to %s %s %s", shown, row->unit, low,
                       high, row->unit, row->plausibleOf);
    return -1;
}

int SetUpBenchKind(BenchConnection *connection, BenchKind kind, InstrumentFault *fault) {
    const InstrumentKind *row = &BENCH_KINDS[kind];
    if (row->configure == nullptr || connection->setUpFor == kind)
        return 0;
    double taken = 0.0;
    if (ConfigureInstrument(&connection->link, row, &taken, fault) != 0 || CheckBenchResolution(kind, taken, fault) != 0)
        return -1;
    connection->setUpFor = kind;
    connection->resolution = taken;
    return 0;
}

void SummariseReadings(const double *values, int32_t count, ReadingSummary *summary) {
    double sum = 0.0;
    for (int32_t i = 0; i < count; i++)
        sum += values[i];
    double mean = count > 0 ? sum / count : 0.0;
    double squares = 0.0;
    for (int32_t i = 0; i < count; i++)
        squares += (values[i] - mean) * (values[i] - mean);
    summary->count = count;
    summary->mean = mean;
    summary->spread = count > 1 ? sqrt(squares / (count - 1)) : 0.0;
    summary->typeA = count > 0 ? summary->spread / sqrt((double)count) : 0.0;
}

int ReadBenchKind(BenchConnection *connection, BenchKind kind, int32_t count, ReadingSummary *summary,
                  BenchStep *step, InstrumentFault *fault) {
    const InstrumentKind *row = &BENCH_KINDS[kind];
    *step = BENCH_STEP_SET_UP;
    if (SetUpBenchKind(connection, kind, fault) != 0)
        return -1;
    if (row->settleMs > 0)
        WaitMilliseconds(row->settleMs);
    *step = BENCH_STEP_READ;
    double values[INSTRUMENT_MOST_READINGS];
    // A reading that sets the instrument up itself (a meter asked for a
    // temperature leaves DC volts) undoes whatever was set up, answer or not.
    int result = ReadInstrumentValues(&connection->link, row, count, values, fault);
    if (row->readingSetsUp)
        connection->setUpFor = BENCH_KIND_COUNT;
    if (result != 0)
        return -1;
    SummariseReadings(values, count, summary);
    return 0;
}
