/*
 * Waits out the settling before a meter reading, judges the resolution the meter states and the
 * temperature read, and reduces a set of readings to mean and uncertainty. The routines share no
 * state and do not call one another, so their order is the caller's. The two checks touch *fault
 * only when they return -1.
 */
#include "instruments/bench_meter.h"

#include <math.h>

#include "instruments/instrument_fault.h"
#include "instruments/instrument_numbers.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <errno.h>
#include <time.h>
#endif

void WaitForDacSettling(void) {
#if defined(_WIN32)
    Sleep(METER_SETTLE_MS);
#else
    // 100 ms becomes 0 s and 100,000,000 ns, since the nanosecond part must stay below one second.
    struct timespec left = {METER_SETTLE_MS / 1000, (long)(METER_SETTLE_MS % 1000) * 1000000L};
    // A signal cuts the wait short; the rest of it is still waited.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
#endif
}

int CheckMeterResolution(double taken, InstrumentFault *fault) {
    char shown[INSTRUMENT_NUMBER_SIZE];
    FormatInstrumentNumber(taken, shown);
    // The negated comparison also refuses a NaN, which taken <= 0.0 would let through.
    if (!(taken > 0.0) || !isfinite(taken)) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_GARBLED, "VOLT:DC:RES? gave %s V: a resolution is above zero",
                           shown);
        return -1;
    }
    // A part per million of slack: 1.0E-05 as the meter writes it is the limit itself.
    if (taken > METER_COARSEST_VOLTS * (1.0 + 1e-6)) {
        char coarsest[INSTRUMENT_NUMBER_SIZE];
        FormatInstrumentNumber(METER_COARSEST_VOLTS, coarsest);
        SetInstrumentFault(fault, INSTRUMENT_ERR_TOO_COARSE,
                           "VOLT:DC:RES? gave %s V; the bench needs %s V or finer on the 10 V range, a 5 1/2-digit "
                           "meter's",
                           shown, coarsest);
        return -1;
    }
    return 0;
}

int CheckRoomTemperature(double celsius, InstrumentFault *fault) {
    // Both limits are themselves accepted; a NaN fails the comparisons and is refused.
    if (celsius >= ROOM_LOWEST_CELSIUS && celsius <= ROOM_HIGHEST_CELSIUS)
        return 0;
    char shown[INSTRUMENT_NUMBER_SIZE];
    FormatInstrumentNumber(celsius, shown);
    SetInstrumentFault(fault, INSTRUMENT_ERR_IMPLAUSIBLE, "%s degrees C, outside the %g to %g degrees C of a room",
                       shown, ROOM_LOWEST_CELSIUS, ROOM_HIGHEST_CELSIUS);
    return -1;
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
    // Readings 1, 2 and 3 give mean 2 and squares 2, so spread is sqrt(2 / 2) = 1 and typeA about
    // 0.577. A single reading would divide by zero here, hence the 0.
    summary->spread = count > 1 ? sqrt(squares / (count - 1)) : 0.0;
    summary->typeA = count > 0 ? summary->spread / sqrt((double)count) : 0.0;
}
