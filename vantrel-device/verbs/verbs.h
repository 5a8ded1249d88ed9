#ifndef VANTREL_DEVICE_VERBS_VERBS_H
#define VANTREL_DEVICE_VERBS_VERBS_H

#include "vantrel-device/verbs/device_command.h"

// The verbs' functions, as the table of verbs (verb_table.cpp) names them.
// Each returns the tool's exit status, a DeviceExit (device_command.h).
int RunCheck(const DeviceCommand *command);
int RunShow(const DeviceCommand *command);
int RunSave(const DeviceCommand *command);
int RunCompare(const DeviceCommand *command);
int RunRestore(const DeviceCommand *command);
int RunVerify(const DeviceCommand *command);
int RunCertificate(const DeviceCommand *command);
int RunHistory(const DeviceCommand *command);
int RunStoreImport(const DeviceCommand *command);
int RunStoreList(const DeviceCommand *command);
int RunDue(const DeviceCommand *command);
int RunStatus(const DeviceCommand *command);
int RunIntervals(const DeviceCommand *command);

#endif
