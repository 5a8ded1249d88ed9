// What a calibration can put in a slot. Each option's slope and offset map
// the device's own scale (2^17 counts over an input range's span, 4096
// codes over 4.86 V, kelvin per count of the sensor) onto volts or kelvin,
// so a device's ranges bound them: a slope from half to twice its nominal
// value (a range that reads half or twice its span is no range any more),
// an input's offset within the range's span, an output's within its 4096
// codes. A drifted device is far inside (its gain 0.1 % to 1 % off, its
// offset a few tenths of a percent of the span), so a constant outside
// comes from a damaged or hand-made table, or a slip at a calibration's
// prompt, never from a calibration of a working device.
#ifndef VANTREL_DEVICE_CONSTANTS_CONSTANT_BOUNDS_H
#define VANTREL_DEVICE_CONSTANTS_CONSTANT_BOUNDS_H

#include <stddef.h>
#include <stdint.h>

#include "vantrel-device/constants/constants_file.h"

struct ConstantBounds {
    double low;
    double high;
    const char *unit;  // "V per count", "V", "codes per volt", "codes", "K per count"
};

// The bounds of slot on a device of this edition flag; false for a slot
// that no option of the edition calibrates (it has none).
bool CalibrationBounds(int32_t slot, double edition, ConstantBounds *bounds);

// value within the bounds; a NaN never is.
bool WithinBounds(const ConstantBounds *bounds, double value);

// "beyond what any calibration gives (3.8147e-05 to 0.00015259 V per count)".
void DescribeBounds(const ConstantBounds *bounds, char *text, size_t size);

// The slots in which after differs from before and holds a constant beyond
// what any calibration gives on this edition: with print, one line each
// ("  slot 16 (-5V to +5V slope): file 2.0000000000000001e+300, where a
// calibration gives 3.8147e-05 to 0.00015259 V per count"); returns how
// many.
int32_t ListBeyondCalibration(const ConstantsTable *before, const ConstantsTable *after, double edition, bool print);

#endif
