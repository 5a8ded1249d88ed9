#ifndef CALIBRATION_INSTRUMENT_ANSWER_H
#define CALIBRATION_INSTRUMENT_ANSWER_H

// The meter and temperature prompts of the procedures. When the environment
// names an instrument (VANTREL_METER, VANTREL_THERMOMETER: an address as
// instruments/instrument.h reads it; empty counts as unset), the program
// answers the prompt itself: it prints the reading after the prompt as if
// it had been typed, then the line end, and uses exactly that text read
// back. Otherwise the prompt is asked at the console as always.
//
// Each returns 0 with the value stored, or -1 after one line that says why:
// the typed entry's fixed message, or the instrument's failure.

int AskMeterVoltage(double *volts);
int AskTemperature(double *celsius);

// When an option is chosen, before anything else: each named instrument the
// option will read opened afresh, identified (*IDN?), cleared (*CLS) and,
// the meter, set to DC volts at a resolution the bench can use. 0 when all
// are ready (or none is named: nothing is printed); -1 after the failure's
// one line, which follows the menu's answer.
int PrepareInstruments(bool readsMeter, bool readsThermometer);

#endif
