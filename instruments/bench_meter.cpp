#include "instruments/bench_meter.h"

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
    struct timespec left = {METER_SETTLE_MS / 1000, (long)(METER_SETTLE_MS % 1000) * 1000000L};
    // A signal cuts the wait short; the rest of it is still waited.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
#endif
}
