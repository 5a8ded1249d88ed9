// How far a reference reading may lie from what the bench expects: a typed
// one beyond is questioned (verify_prompt), one read over SCPI refused
// (verify_instruments), as nobody is there to ask.
#ifndef VANTREL_DEVICE_VERIFICATION_REFERENCE_CHECKS_H
#define VANTREL_DEVICE_VERIFICATION_REFERENCE_CHECKS_H

// A meter reading this far from the voltage DAC0 was set to, as a part of
// it, is not DAC0's.
const double FAR_OFF = 0.10;
// A thermometer reading this far from the device's own sensor, in degrees
// C: an uncalibrated sensor is seldom off by more, a slip (2606 for 26.06)
// or a thermometer in another unit is.
const double FAR_OFF_CELSIUS = 5.0;

#endif
