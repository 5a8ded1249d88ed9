#include "vantrel-device/basics/clock.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/problem.h"

int ToolNow(const char *purpose, int64_t *seconds) {
    const char *fixed = getenv("VANTREL_DEVICE_NOW");
    // A test's clock that steps, back or on, during one command: every "now"
    // after the first is VANTREL_DEVICE_NOW_AFTER, when both are set.
    static bool answered = false;
    const char *after = getenv("VANTREL_DEVICE_NOW_AFTER");
    if (fixed != nullptr && answered && after != nullptr) {
        if (!IsUtcTimeText(after, strlen(after)))
            return SayProblem("VANTREL_DEVICE_NOW_AFTER is not a UTC time YYYY-MM-DDTHH:MM:SSZ");
        fixed = after;
    }
    answered = true;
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
