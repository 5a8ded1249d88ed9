#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_PROMPT_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_PROMPT_H

// The readings typed during verify, one number a line through the
// program's console reader. A number with a comma is refused with "type a
// decimal point, not a comma", anything else that is not one finite number
// with an invalid-entry message, and both are asked for again; an empty
// line asks again. With expected not NaN, a reading more than 10 % away
// from it is questioned ("Is <value> V right? (y or n) : ") before it is
// taken; n asks for the reading again.
//
// Returns 0 with the value and the resolution of its last typed digit, or
// -1 once the input has ended.
int AskMeterReading(double expected, double *value, double *resolution);
int AskThermometerReading(double *value, double *resolution);

#endif
