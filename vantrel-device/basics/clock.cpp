/*
 * Supplies the current time, fixed by an environment variable or read from the system, and a wait.
 * A fixed time is checked before it is converted, and a bad one is an error, with no fallback to
 * the system clock.
 */
#include "vantrel-device/basics/clock.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <errno.h>
#endif

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/problem.h"

int ToolNow(const char *purpose, int64_t *seconds) {
    const char *fixed = getenv("VANTREL_DEVICE_NOW");
    // A variable set to an empty text counts as set and is refused.
    if (fixed != nullptr) {
        if (!IsUtcTimeText(fixed, strlen(fixed))) {
            char shown[41];
            ShowValue(fixed, strlen(fixed), sizeof shown - 1, shown);
            return SayProblem("VANTREL_DEVICE_NOW '%s' is not a UTC time YYYY-MM-DDTHH:MM:SSZ", shown);
        }
        *seconds = UtcSeconds(fixed);
        return 0;
    }
    time_t now = time(nullptr);
    char text[UTC_TEXT_SIZE];
    // A time the calendar cannot write is no time to date anything with.
    if (now == (time_t)-1 || FormatUtcTime((int64_t)now, text) != 0)
        return SayProblem("the clock gives no time to %s", purpose);
    *seconds = (int64_t)now;
    return 0;
}

void PauseMilliseconds(int32_t milliseconds) {
    if (milliseconds <= 0)
        return;
#if defined(_WIN32)
    Sleep((DWORD)milliseconds);
#else
    // 1500 ms becomes 1 s and 500000000 ns, as nanosleep wants nanoseconds below one second.
    struct timespec left = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep stores the remaining time in left, so the next call waits only for
    // that.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
#endif
}
