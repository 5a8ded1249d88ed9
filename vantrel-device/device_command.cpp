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

const VerbEntry VERBS[] = {
    {"check", VERB_CHECK, nullptr, 0, 0},      {"show", VERB_SHOW, nullptr, 0, 1},
    {"save", VERB_SAVE, "--force", 1, 1},      {"compare", VERB_COMPARE, nullptr, 1, 1},
    {"restore", VERB_RESTORE, "--yes", 1, 1},
};

int Problem(char problem[COMMAND_PROBLEM_SIZE], const char *format, const char *detail) {
    snprintf(problem, COMMAND_PROBLEM_SIZE, format, detail);
    return -1;
}

// verify's options, each at most once, in any order.
int ParseVerifyOptions(int argc, const char *const *argv, int next, DeviceCommand *command,
                       char problem[COMMAND_PROBLEM_SIZE]) {
    VerifyOptions *options = &command->verify;
    const char **valued[] = {&options->record, &options->asset, &options->technician, &options->standards};
    const char *const valuedNames[] = {"--record", "--asset", "--by", "--standards"};
    bool kindGiven = false;
    bool ruleGiven = false;
    for (; next < argc; next++) {
        const char *word = argv[next];
        bool matched = false;
        for (size_t i = 0; i < sizeof valued / sizeof valued[0]; i++) {
            if (strcmp(word, valuedNames[i]) != 0)
                continue;
            if (*valued[i] != nullptr)
                return Problem(problem, "%s is given twice", word);
            if (next + 1 >= argc || argv[next + 1][0] == '\0' || argv[next + 1][0] == '-')
                return Problem(problem, "%s needs a value", word);
            *valued[i] = argv[++next];
            matched = true;
        }
        if (matched)
            continue;
        if (strcmp(word, "--as-found") == 0 || strcmp(word, "--as-left") == 0) {
            if (kindGiven)
                return Problem(problem, "%s: give one of --as-found and --as-left, once", word);
            kindGiven = true;
            options->kind = word[5] == 'f' ? VERIFY_AS_FOUND : VERIFY_AS_LEFT;
        } else if (strcmp(word, "--force") == 0 && !command->force) {
            command->force = true;
        } else if (strcmp(word, "--allow-overdue") == 0 && !options->allowOverdue) {
            options->allowOverdue = true;
        } else if (strcmp(word, "--decision") == 0 && !ruleGiven) {
            ruleGiven = true;
            const char *rule = next + 1 < argc ? argv[++next] : "";
            if (strcmp(rule, "guarded") == 0)
                options->rule = DECISION_GUARDED;
            else if (strcmp(rule, "simple") == 0)
                options->rule = DECISION_SIMPLE;
            else
                return Problem(problem, "--decision takes guarded or simple, not '%.40s'", rule);
        } else if (word[0] == '-') {
            return Problem(problem, "verify: unknown or repeated option '%.40s'", word);
        } else {
            return Problem(problem, "verify takes no argument '%.40s'", word);
        }
    }
    if (options->record != nullptr && options->asset == nullptr)
        return Problem(problem, "%s", "--record needs --asset ID: the device reports no serial number");
    if (command->force && options->record == nullptr)
        return Problem(problem, "%s", "--force goes with --record FILE");
    return 0;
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
    memset(command, 0, sizeof *command);
    command->connection = CONN_USB;
    problem[0] = '\0';
    int next = 1;
    if (next < argc && strcmp(argv[next], "--help") == 0) {
        if (argc > 2)
            return Problem(problem, "%s takes nothing after it", "--help");
        command->verb = VERB_HELP;
        return 0;
    }
    if (next < argc && strcmp(argv[next], "--ethernet") == 0) {
        if (next + 1 >= argc)
            return Problem(problem, "%s needs the device's IP address", "--ethernet");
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
    if (verbEntry == nullptr && strcmp(argv[next], "verify") == 0) {
        command->verb = VERB_VERIFY;
        return ParseVerifyOptions(argc, argv, next + 1, command, problem);
    }
    if (verbEntry == nullptr)
        return Problem(problem, "unknown verb '%.40s'", argv[next]);
    command->verb = verbEntry->verb;
    next++;
    if (verbEntry->flag != nullptr && next < argc && strcmp(argv[next], verbEntry->flag) == 0) {
        command->force = verbEntry->verb == VERB_SAVE;
        command->yes = verbEntry->verb == VERB_RESTORE;
        next++;
    }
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
        command->file = argv[next];
    }
    return 0;
}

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
            "  verify [--as-found|--as-left] [--record FILE [--force] --asset ID]\n"
            "         [--by NAME] [--standards FILE [--allow-overdue]]\n"
            "         [--decision guarded|simple]\n"
            "                        measure every quantity against the Vantrel's\n"
            "                        accuracy, with its uncertainty; --record writes\n"
            "                        the results in FILE (see doc/verification.md)\n"
            "\n"
            "The device is the first Vantrel found over USB, or with --ethernet the\n"
            "one at the IP address ADDRESS. Exit status: 0 done, 1 failed, 2 usage.\n");
}
