#ifndef VANTREL_DEVICE_CONSTANTS_RESTORE_QUESTION_H
#define VANTREL_DEVICE_CONSTANTS_RESTORE_QUESTION_H

#include <stdint.h>

// Asks whether to write the constants, as the program asks its questions:
// y writes, n does not, anything else asks again, the end of input is n
// (and so is a cut last line, under the tool's rule for the console reader).
// beyondCalibration: how many of them no calibration gives, which the
// question then says (0: the plain question).
bool AskToWrite(int32_t beyondCalibration);

#endif
