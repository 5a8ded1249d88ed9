#ifndef INSTRUMENTS_INSTRUMENT_FAULT_H
#define INSTRUMENTS_INSTRUMENT_FAULT_H

#include <stddef.h>
#include <stdint.h>

#include "instruments/instrument.h"

// How the library's routines fill a fault: the code and a printf-style
// detail, whose pieces of the instrument's or the user's text come already
// shown (ShowInstrumentText).

enum { INSTRUMENT_SHOWN_REPLY = 60 };  // room for a reply quoted in a detail

#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
void SetInstrumentFault(InstrumentFault *fault, int32_t code, const char *format, ...);

// text (length bytes) shown escaped in at most room characters, cut in its
// middle if longer; shown holds room + 1 bytes.
void ShowInstrumentText(const char *text, size_t length, size_t room, char *shown);

// A time in milliseconds as seconds for a detail: "5", "0.2", "10.5".
void FormatSeconds(int32_t milliseconds, char text[16]);

#endif
