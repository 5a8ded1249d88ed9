#ifndef VANTREL_DEVICE_VERBS_REPORT_VERBS_H
#define VANTREL_DEVICE_VERBS_REPORT_VERBS_H

#include "vantrel-device/verbs/device_command.h"

// The options of certificate and history for the table of verbs, and
// their checks of a whole command line.
extern const VerbOption CERTIFICATE_OPTIONS[];
extern const int32_t CERTIFICATE_OPTION_COUNT;
extern const VerbOption HISTORY_OPTIONS[];
extern const int32_t HISTORY_OPTION_COUNT;

int CheckCertificateCommand(const DeviceCommand *command, char problem[COMMAND_PROBLEM_SIZE]);
int CheckHistoryCommand(const DeviceCommand *command, char problem[COMMAND_PROBLEM_SIZE]);

#endif
