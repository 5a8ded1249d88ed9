#ifndef VANTREL_DEVICE_BASICS_TOOL_OUTPUT_H
#define VANTREL_DEVICE_BASICS_TOOL_OUTPUT_H

// Standard output is unbuffered, so a text that could not be written has
// set its error already; true once anything printed there is lost.
bool OutputIsLost(void);

// Says on standard error, once, that the output cannot be written, and
// then consequence (null for none): what the caller must know all the same.
void ReportLostOutput(const char *consequence);

// True once ReportLostOutput has said it.
bool LostOutputReported(void);

#endif
