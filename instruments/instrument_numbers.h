#ifndef INSTRUMENTS_INSTRUMENT_NUMBERS_H
#define INSTRUMENTS_INSTRUMENT_NUMBERS_H

// A number in a command, written without the locale: the shortest text
// that reads back as value ("10", "1e-05"). text holds 32 bytes.
enum { INSTRUMENT_NUMBER_SIZE = 32 };
void FormatInstrumentNumber(double value, char text[INSTRUMENT_NUMBER_SIZE]);

#endif
