#ifndef CALIBRATION_ERROR_LINE_H
#define CALIBRATION_ERROR_LINE_H

// One line of an error table: the nominal voltage of a point, the error in
// volts and as a percentage of the span.
void PrintErrorLine(double nominalVolts, double errorVolts, double errorPercent);

#endif
