#ifndef VANTREL_DEVICE_VERBS_DEVICE_COMMAND_H
#define VANTREL_DEVICE_VERBS_DEVICE_COMMAND_H

#include <stdint.h>
#include <stdio.h>

#include "device_facts/device_facts.h"
#include "frontend/console_input.h"
#include "vantrel-device/basics/problem.h"
#include "vantrel-device/reports/report_options.h"
#include "vantrel-device/store/store_options.h"
#include "vantrel-device/verification/verify_options.h"

// The tool's exit statuses, the same in every verb (doc/vantrel-device.md
// lists each verb's cases), so that a script can tell "the device needs
// calibrating" from "the bench is broken".
enum DeviceExit {
    DEVICE_EXIT_DONE = 0,          // did all it says, and every result is good
    DEVICE_EXIT_NOT_ALL_GOOD = 1,  // did its work (and kept it), but not every result is good
    DEVICE_EXIT_USAGE = 2,
    DEVICE_EXIT_NOTHING_DONE = 3,  // nothing done, written or recorded
    DEVICE_EXIT_NOT_FILED = 4,     // reserved: verify wrote its record, filing it in a store failed
    DEVICE_EXIT_INTERRUPTED = 130  // a signal or console event: nothing recorded, both outputs at 0 V
};

// The most options a verb takes, and the usage's column for what a verb
// does: a longer synopsis goes on a line of its own.
enum { VERB_OPTION_LIMIT = 16, USAGE_SYNOPSIS_WIDTH = 20 };
// The most record files store import takes at once.
enum { STORE_IMPORT_LIMIT = 1000000 };

struct DeviceCommand;
struct VerbEntry;

// What the command line asks for.
struct DeviceCommand {
    bool help;                        // --help: the usage, and no verb
    bool version;                     // --version: the version, and no verb
    const VerbEntry *verb;            // the verb's row of the table; null with --help or --version
    int32_t connection;               // CONN_USB or CONN_ETHERNET
    char address[CONSOLE_WORD_SIZE];  // the device's IP address, for Ethernet
    bool force;                       // save, verify --record: replace an existing file
    bool yes;                         // restore: write without asking
    // restore --option N: the quantities of the options whose slots alone
    // are restored, each once, in the order first given; 0 options means
    // the whole table.
    Quantity restoreOptions[QUANTITY_COUNT];
    int32_t restoreOptionCount;
    const char *file;                 // null when the verb has none
    VerifyOptions verify;
    const char *const *files;         // all the verb's files (history's records), fileCount of them
    int32_t fileCount;
    ReportOptions report;             // certificate's and history's options
    StoreOptions store;               // the store and what its verbs ask of it
};

// Takes an option (and its value, null for a flag) into the command;
// returns 0, or -1 with problem saying why the value is refused.
typedef int (*TakeOption)(DeviceCommand *command, const char *value, char problem[PROBLEM_TEXT_SIZE]);

// One option of a verb, given before its files.
struct VerbOption {
    const char *name;       // as typed: "--force"
    const char *valueName;  // the value that follows it, as the usage names it ("N"); null for a flag
    bool repeatable;        // may be given more than once
    TakeOption take;
};

// One verb: everything the usage, the parser and the dispatch know of it.
struct VerbEntry {
    const char *name;
    const char *arguments;    // the usage's synopsis after the name: "[--force] FILE"
    const char *description;  // what it does, as the usage's lines, "\n" between them
    const VerbOption *options;
    int32_t optionCount;
    int32_t minFiles;
    int32_t maxFiles;
    // Returns the tool's exit status, a DeviceExit.
    int (*run)(const DeviceCommand *command);
    // The verb's own checks of the whole command line once parsed (options
    // it needs, values that go together, texts it keeps); null for none.
    // Returns 0, or -1 with problem saying what is wrong.
    int (*check)(const DeviceCommand *command, char problem[PROBLEM_TEXT_SIZE]);
};

// The verbs in the order the usage lists them.
extern const VerbEntry VERBS[];
extern const int32_t VERB_COUNT;

// Returns 0 with *command filled, or -1 with problem saying what is wrong
// with the command line.
int ParseDeviceCommand(int argc, const char *const *argv, DeviceCommand *command,
                       char problem[PROBLEM_TEXT_SIZE]);

void PrintUsage(FILE *stream);

// --help: the usage on standard output, and where the full guide is.
void PrintHelp(void);

// --version: "vantrel-device VERSION", the project's version.
void PrintVersion(void);

#endif
