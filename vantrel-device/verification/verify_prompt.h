#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_PROMPT_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_PROMPT_H

// The readings typed during verify, one number a line through the
// program's console reader. A number with a comma is refused with "type a
// decimal point, not a comma", anything else that is not one finite number
// with an invalid-entry message (a doubled sign, +-0.3, too), and both are
// asked for again; an empty line asks again (the ambient conditions: it
// leaves them not stated). A last line that the end of input cuts off, or
// 64 KiB with no line end, is the end of input (the tool's rule for the
// console reader, CONSOLE_CUT_LINE_IS_END, which main sets).
// Every routine returns 0, or -1 once the input has ended.

// The meter's reading, with the resolution of its last typed digit. With
// expected not NaN, a reading more than 10 % away from it is questioned
// ("Is <value> V right? (y or n) : ") before it is taken; n asks again.
// One beyond 20 V either way, more than the meter's 10 V range can show,
// is refused and asked again, and so is one whose last digit is coarser
// than a volt (0e16: no meter shows that).
int AskMeterReading(double expected, double *value, double *resolution);

// The thermometer's reading: one outside -10 to 60 degrees C, or with a
// last digit coarser than a degree (3e1, 0e16), is refused and asked again; one more than 5 degrees C from the device's own sensor is
// questioned, as a far-off meter reading is.
int AskThermometerReading(double deviceCelsius, double *value, double *resolution);

// The ambient temperature (-10 to 60 degrees C) and relative humidity (0 to
// 100 %); Enter alone: not stated (*stated false).
int AskAmbientTemperature(bool *stated, double *value);
int AskRelativeHumidity(bool *stated, double *value);

#endif
