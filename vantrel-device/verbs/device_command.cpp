/*
 * Turns the command line into a DeviceCommand and prints the usage, both driven by the VERBS
 * table. ParseDeviceCommand reads from left to right: --help or --version alone, else an optional
 * --ethernet, the verb, the verb's options, then its files. One index, next, is handed from step
 * to step and marks the first argument not yet taken. Each option's take function writes its value
 * into the command, and the verb's own check sees the result last.
 */
#include "vantrel-device/verbs/device_command.h"

#include <string.h>

#include "driver/morvaneio.h"
#include "vantrel-device/basics/free_text.h"

namespace {

// As the program takes an address: up to 15 characters, no white space;
// and, since the record keeps it, no control character (the free-text rule).
bool IsAddress(const char *text) {
    size_t length = strlen(text);
    if (length == 0 || length > CONSOLE_WORD_LIMIT || !IsFreeText(text, length))
        return false;
    // The same six characters that isspace takes in the C locale, listed so that the current
    // locale has no say.
    for (size_t i = 0; i < length; i++) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\v' ||
            text[i] == '\f')
            return false;
    }
    return true;
}

// The verb at argv[*next], of one word or two ("store import"); *next
// moves past it.
const VerbEntry *FindVerb(int argc, const char *const *argv, int *next) {
    // The caller must ensure that *next is below argc. When nothing matches, *next stays put, so
    // the caller can still quote the word.
    for (int32_t i = 0; i < VERB_COUNT; i++) {
        const char *name = VERBS[i].name;
        const char *space = strchr(name, ' ');
        if (space == nullptr && strcmp(argv[*next], name) == 0) {
            (*next)++;
            return &VERBS[i];
        }
        // For "store import", space - name is 5: the first five characters must match and the
        // sixth be the terminator, so "stores" fails. The && order matters, since that sixth
        // character is read only once the five before it are known to exist.
        if (space != nullptr && *next + 1 < argc && strncmp(argv[*next], name, (size_t)(space - name)) == 0 &&
            argv[*next][space - name] == '\0' && strcmp(argv[*next + 1], space + 1) == 0) {
            *next += 2;
            return &VERBS[i];
        }
    }
    return nullptr;
}

// Names match whole, so "--option=2" is not found. The result points into verb->options, which
// lets ParseVerbOptions subtract to get its index.
const VerbOption *FindOption(const VerbEntry *verb, const char *name) {
    for (int32_t i = 0; i < verb->optionCount && i < VERB_OPTION_LIMIT; i++) {
        if (strcmp(name, verb->options[i].name) == 0)
            return &verb->options[i];
    }
    return nullptr;
}

// Takes the verb's options, in any order, before its files. An option not
// meant to be repeated and given again is left to count as a file, as is
// anything else, and the file checks then refuse it.
int ParseVerbOptions(int argc, const char *const *argv, int *next, DeviceCommand *command,
                     char problem[PROBLEM_TEXT_SIZE]) {
    // Indexed by an option's place in the verb's table, hence the same VERB_OPTION_LIMIT bound as
    // in FindOption.
    bool seen[VERB_OPTION_LIMIT] = {};
    const VerbEntry *verb = command->verb;
    while (*next < argc) {
        const VerbOption *option = FindOption(verb, argv[*next]);
        if (option == nullptr)
            return 0;
        int32_t index = (int32_t)(option - verb->options);
        // *next still points at the repeated option, so it is counted among the files.
        if (seen[index] && !option->repeatable)
            return 0;
        seen[index] = true;
        const char *value = nullptr;
        if (option->valueName != nullptr) {
            if (*next + 1 >= argc) {
                return Refuse(problem, "%s needs its %s", option->name, option->valueName);
            }
            // The next argument is the value whatever it looks like, even when it begins with a
            // dash.
            value = argv[*next + 1];
            (*next)++;
        }
        (*next)++;
        if (option->take(command, value, problem) != 0)
            return -1;
    }
    return 0;
}

// One verb's lines: the synopsis, then what it does in the column.
void PrintVerbUsage(FILE *stream, const VerbEntry *verb) {
    char synopsis[200];
    snprintf(synopsis, sizeof synopsis, "%s%s%s", verb->name, verb->arguments[0] != '\0' ? " " : "", verb->arguments);
    // Either way the description starts in column 24: two spaces, the synopsis padded to 20 and
    // two more, or a new line with 20 + 4 spaces.
    bool fits = strlen(synopsis) <= USAGE_SYNOPSIS_WIDTH;
    if (fits)
        fprintf(stream, "  %-*s  ", (int)USAGE_SYNOPSIS_WIDTH, synopsis);
    else
        fprintf(stream, "  %s\n%*s", synopsis, (int)USAGE_SYNOPSIS_WIDTH + 4, "");
    for (const char *c = verb->description; *c != '\0'; c++) {
        fputc(*c, stream);
        if (*c == '\n')
            fprintf(stream, "%*s", (int)USAGE_SYNOPSIS_WIDTH + 4, "");
    }
    fputc('\n', stream);
}

}  // namespace

// On success files and file point into argv, so argv must outlive the command. On -1 the command
// may be partly filled and should not be used.
int ParseDeviceCommand(int argc, const char *const *argv, DeviceCommand *command,
                       char problem[PROBLEM_TEXT_SIZE]) {
    // What the command line does not give stays false, null or 0, apart from the two defaults set
    // next.
    memset(command, 0, sizeof *command);
    command->connection = CONN_USB;
    command->verify.kind = RECORD_VERIFICATION;
    problem[0] = '\0';
    char quoted[QUOTED_VALUE_ROOM + 1];
    int next = 1;
    if (next < argc && (strcmp(argv[next], "--help") == 0 || strcmp(argv[next], "--version") == 0)) {
        // argc counts the program's name, so the option alone makes it 2.
        if (argc > 2)
            return Refuse(problem, "%s takes nothing after it", argv[next]);
        command->help = strcmp(argv[next], "--help") == 0;
        command->version = !command->help;
        return 0;
    }
    // Recognised only before the verb; after it, the word is looked up among the verb's own
    // options.
    if (next < argc && strcmp(argv[next], "--ethernet") == 0) {
        if (next + 1 >= argc)
            return Refuse(problem, "%s needs the device's IP address", "--ethernet");
        if (!IsAddress(argv[next + 1]))
            return Refuse(problem, "the IP address '%s' is not up to 15 characters without spaces",
                          QuoteValue(argv[next + 1], quoted));
        command->connection = CONN_ETHERNET;
        snprintf(command->address, sizeof command->address, "%s", argv[next + 1]);
        next += 2;
    }
    if (next >= argc)
        return Refuse(problem, "%s", "no verb given");
    const VerbEntry *verbEntry = FindVerb(argc, argv, &next);
    // Reached when store stands alone or a word that completes no verb follows it; without this
    // the message would call store itself unknown.
    if (verbEntry == nullptr && strcmp(argv[next], "store") == 0)
        return Refuse(problem, "%s", "store takes import or list after it");
    if (verbEntry == nullptr)
        return Refuse(problem, "unknown verb '%s'", QuoteValue(argv[next], quoted));
    command->verb = verbEntry;
    if (ParseVerbOptions(argc, argv, &next, command, problem) != 0)
        return -1;
    // Whatever ParseVerbOptions left counts as a file, including a mistyped option, so the count
    // may be refused before the loop below can name that option.
    int32_t files = argc - next;
    if (files < verbEntry->minFiles)
        return Refuse(problem, "%s needs a FILE", verbEntry->name);
    if (files > verbEntry->maxFiles)
        return Refuse(problem, "too many arguments for %s", verbEntry->name);
    for (int i = next; i < argc; i++) {
        // An option in a file's place is a typing error more often than a
        // file's name; such a file can still be named as ./-name.
        if (argv[i][0] == '-')
            return Refuse(problem, "unknown option '%s'", QuoteValue(argv[i], quoted));
        if (argv[i][0] == '\0')
            return Refuse(problem, "%s", "the FILE is an empty name");
    }
    // With no files this points just past the last argument, so fileCount must be consulted first.
    // file is set for exactly one file and stays null for several.
    command->files = argv + next;
    command->fileCount = files;
    if (files == 1)
        command->file = argv[next];
    // Runs last, because it judges options and files together.
    if (verbEntry->check != nullptr)
        return verbEntry->check(command, problem);
    return 0;
}

void PrintUsage(FILE *stream) {
    fprintf(stream,
            "usage: vantrel-device [--ethernet ADDRESS] VERB [ARGUMENTS]\n"
            "       vantrel-device --help\n"
            "       vantrel-device --version\n"
            "\n");
    // A verb added to VERBS shows up here by itself, but the exit statuses below are fixed text to
    // keep in step with DeviceExit.
    for (int32_t i = 0; i < VERB_COUNT; i++)
        PrintVerbUsage(stream, &VERBS[i]);
    fprintf(stream,
            "\n"
            "The device is the first Vantrel found over USB, or with --ethernet the\n"
            "one at the IP address ADDRESS; certificate and history read records only.\n"
            "The store (--store ADDRESS, else VANTREL_STORE) is an SQLite file's path,\n"
            "or postgresql://... for a PostgreSQL database (doc/store.md).\n"
            "Exit status: 0 done, every result good; 1 done (and kept), not every\n"
            "result good (a verdict not pass, a check item failing, constants that\n"
            "differ, a draft certificate, an asset overdue); 2 usage; 3 nothing done or\n"
            "recorded (no store reached); 4 verify's record written but not filed;\n"
            "130 interrupted.\n");
}

void PrintHelp(void) {
    PrintUsage(stdout);
    printf("\nThe full guide is doc/vantrel-device.md in the source, and\n%s in a package.\n",
           VANTREL_DEVICE_GUIDE);
}

void PrintVersion(void) { printf("vantrel-device %s\n", VANTREL_VERSION); }
