/*
 * Turns the argument list into a DeviceCommand, or into a one-line problem text and -1.
 * ParseDeviceCommand reads strictly from left to right: a lone --help, then an optional --ethernet
 * with its address, the verb, the verb's one option and at most one file. The VERBS table drives
 * the checks after the verb, except for certificate and history, whose remaining arguments go to
 * ParseReportOptions.
 */
#include "vantrel-device/device_command.h"

#include <string.h>

#include "driver/morvaneio.h"

namespace {

struct VerbEntry {
    const char *name;
    DeviceVerb verb;
    const char *flag;  // the one option the verb takes before its file
    int32_t minFiles;
    int32_t maxFiles;
};

// Names must be unique, as the lookup runs to the end and a later match would win. The file counts
// of certificate and history are never consulted, because parsing leaves for the report options
// first.
const VerbEntry VERBS[] = {
    {"check", VERB_CHECK, nullptr, 0, 0},      {"show", VERB_SHOW, nullptr, 0, 1},
    {"save", VERB_SAVE, "--force", 1, 1},      {"compare", VERB_COMPARE, nullptr, 1, 1},
    {"restore", VERB_RESTORE, "--yes", 1, 1},  {"certificate", VERB_CERTIFICATE, nullptr, 0, 0},
    {"history", VERB_HISTORY, nullptr, 0, 0},
};

// Returns -1 so that a caller can report and leave in one statement. The format must hold exactly
// one %s, which is why fixed texts are passed as the detail of a plain "%s".
int Problem(char problem[COMMAND_PROBLEM_SIZE], const char *format, const char *detail) {
    snprintf(problem, COMMAND_PROBLEM_SIZE, format, detail);
    return -1;
}

// As the program takes an address: up to 15 characters, no white space.
bool IsAddress(const char *text) {
    size_t length = strlen(text);
    if (length == 0 || length > CONSOLE_WORD_LIMIT)
        return false;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' ||
            text[i] == '\f')
            return false;
    }
    return true;
}

}  // namespace

int ParseDeviceCommand(int argc, const char *const *argv, DeviceCommand *command,
                       char problem[COMMAND_PROBLEM_SIZE]) {
    // Zeroing gives the defaults the later steps rely on: no force, no yes, an empty address and a
    // null file.
    memset(command, 0, sizeof *command);
    command->connection = CONN_USB;
    problem[0] = '\0';
    // Index of the first argument not yet consumed; argv[0] is skipped.
    int next = 1;
    // Recognised only as the first argument: after --ethernet ADDRESS it is looked up as a verb
    // and refused.
    if (next < argc && strcmp(argv[next], "--help") == 0) {
        if (argc > 2)
            return Problem(problem, "%s takes nothing after it", "--help");
        command->verb = VERB_HELP;
        return 0;
    }
    if (next < argc && strcmp(argv[next], "--ethernet") == 0) {
        if (next + 1 >= argc)
            return Problem(problem, "%s needs the device's IP address", "--ethernet");
        // Quoting at most 40 characters keeps the message whole: 16 before, 40 quoted and 43 after
        // make 99, within COMMAND_PROBLEM_SIZE.
        if (!IsAddress(argv[next + 1]))
            return Problem(problem, "the IP address '%.40s' is not up to 15 characters without spaces",
                           argv[next + 1]);
        command->connection = CONN_ETHERNET;
        snprintf(command->address, sizeof command->address, "%s", argv[next + 1]);
        next += 2;
    }
    if (next >= argc)
        return Problem(problem, "%s", "no verb given");
    const VerbEntry *verbEntry = nullptr;
    for (const VerbEntry &candidate : VERBS) {
        if (strcmp(argv[next], candidate.name) == 0)
            verbEntry = &candidate;
    }
    if (verbEntry == nullptr)
        return Problem(problem, "unknown verb '%.40s'", argv[next]);
    command->verb = verbEntry->verb;
    next++;
    // These read records only: their options are their own.
    if (verbEntry->verb == VERB_CERTIFICATE || verbEntry->verb == VERB_HISTORY) {
        static_assert((int)REPORT_PROBLEM_SIZE <= (int)COMMAND_PROBLEM_SIZE, "a report's problem fits");
        return ParseReportOptions(argc, argv, next, verbEntry->verb == VERB_HISTORY, &command->report, problem);
    }
    // The option counts only directly after the verb. "save FILE --force" leaves two arguments and
    // is refused as too many, while "save --force" leaves none and needs a FILE.
    if (verbEntry->flag != nullptr && next < argc && strcmp(argv[next], verbEntry->flag) == 0) {
        // Only save and restore have a flag in VERBS, so one match sets one of these two; a new
        // verb with a flag needs its own line here.
        command->force = verbEntry->verb == VERB_SAVE;
        command->yes = verbEntry->verb == VERB_RESTORE;
        next++;
    }
    // For "vantrel-device save --force a", argc is 4 and next has gone from 1 to 3, leaving 1
    // file.
    int32_t files = argc - next;
    if (files < verbEntry->minFiles)
        return Problem(problem, "%s needs a FILE", verbEntry->name);
    if (files > verbEntry->maxFiles)
        return Problem(problem, "too many arguments for %s", verbEntry->name);
    if (files == 1) {
        // An option in a file's place is a typing error more often than a
        // file's name; such a file can still be named as ./-name.
        if (argv[next][0] == '-')
            return Problem(problem, "unknown option '%.40s'", argv[next]);
        if (argv[next][0] == '\0')
            return Problem(problem, "%s", "the FILE is an empty name");
        // Points into argv rather than at a copy, so argv must outlive the command.
        command->file = argv[next];
    }
    return 0;
}

// The text is itself the format string, so a literal percent sign in it would have to be doubled.
// Verbs and options are repeated by hand from VERBS and must be changed with it.
void PrintUsage(FILE *stream) {
    fprintf(stream,
            "usage: vantrel-device [--ethernet ADDRESS] VERB [ARGUMENTS]\n"
            "       vantrel-device --help\n"
            "\n"
            "  check                 check the bench before a calibration\n"
            "  show [FILE]           show the device's constants, or those saved in FILE\n"
            "  save [--force] FILE   save the device's constants in FILE;\n"
            "                        --force replaces an existing FILE\n"
            "  compare FILE          compare the device's constants with FILE\n"
            "  restore [--yes] FILE  write the constants of FILE into the device;\n"
            "                        --yes writes without asking\n"
            "  certificate [--as-found RECORD] --as-left RECORD --out FILE\n"
            "              [--lab FILE] [--number ID] [--customer NAME] [--interval MONTHS]\n"
            "              [--paper A4|Letter] [--json FILE] [--force]\n"
            "                        make the calibration certificate of verify's records\n"
            "  history [--html FILE] [--force] RECORD...\n"
            "                        a device's results over time and its drift\n"
            "\n"
            "The device is the first Vantrel found over USB, or with --ethernet the\n"
            "one at the IP address ADDRESS; certificate and history read records only.\n"
            "Exit status: 0 done, 1 failed, 2 usage.\n");
}
