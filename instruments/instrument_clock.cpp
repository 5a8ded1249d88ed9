/*
 * Reads the steady clock in milliseconds and turns a deadline on it into a wait, held between 0
 * and INT32_MAX.
 */
#include <chrono>

#include "instruments/instrument_interface.h"

int64_t InstrumentClockMs() {
    std::chrono::steady_clock::duration since = std::chrono::steady_clock::now().time_since_epoch();
    return (int64_t)std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

int32_t RemainingMs(int64_t deadlineMs) {
    int64_t left = deadlineMs - InstrumentClockMs();
    if (left <= 0)
        return 0;
    return left > INT32_MAX ? INT32_MAX : (int32_t)left;
}
