// The one clock of the tool: every "now" it dates, stamps or names a file
// with comes from here, so that a test can fix the time for all of them.
#ifndef VANTREL_DEVICE_BASICS_CLOCK_H
#define VANTREL_DEVICE_BASICS_CLOCK_H

#include <stdint.h>

// The seconds since 1970-01-01T00:00:00Z: VANTREL_DEVICE_NOW when it is
// set (a UTC time YYYY-MM-DDTHH:MM:SSZ), else the system's clock. Returns
// -1 after saying on standard error what is wrong: a VANTREL_DEVICE_NOW
// that is no UTC time, or "the clock gives no time to PURPOSE".
int ToolNow(const char *purpose, int64_t *seconds);

// Waits this long (at least; a signal does not cut it short), as a
// measurement lets an output settle.
void PauseMilliseconds(int32_t milliseconds);

#endif
