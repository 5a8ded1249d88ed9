#ifndef VANTREL_DEVICE_DEVICE_COMMAND_H
#define VANTREL_DEVICE_DEVICE_COMMAND_H

#include <stdint.h>
#include <stdio.h>

#include "frontend/console_input.h"
#include "vantrel-device/report_options.h"

enum DeviceExit { DEVICE_EXIT_DONE = 0, DEVICE_EXIT_FAILED = 1, DEVICE_EXIT_USAGE = 2 };

enum DeviceVerb { VERB_HELP, VERB_CHECK, VERB_SHOW, VERB_SAVE, VERB_COMPARE, VERB_RESTORE, VERB_CERTIFICATE, VERB_HISTORY };

enum { COMMAND_PROBLEM_SIZE = 120 };

// What the command line asks for.
struct DeviceCommand {
    DeviceVerb verb;
    int32_t connection;               // CONN_USB or CONN_ETHERNET
    char address[CONSOLE_WORD_SIZE];  // the device's IP address, for Ethernet
    bool force;                       // save: replace an existing file
    bool yes;                         // restore: write without asking
    const char *file;                 // null when the verb has none
    ReportOptions report;             // certificate and history
};

// Returns 0 with *command filled, or -1 with problem saying what is wrong
// with the command line.
int ParseDeviceCommand(int argc, const char *const *argv, DeviceCommand *command,
                       char problem[COMMAND_PROBLEM_SIZE]);

void PrintUsage(FILE *stream);

#endif
