#ifndef VANTREL_DEVICE_CONSTANTS_RESTORE_QUESTION_H
#define VANTREL_DEVICE_CONSTANTS_RESTORE_QUESTION_H

// Asks whether to write the constants, as the program asks its questions:
// y writes, n does not, anything else asks again, the end of input is n.
bool AskToWrite(void);

#endif
