/*
 * Fills command->report from the options of certificate and history, then checks that the options
 * fit together. The two tables pair each option with a Take function, which checks one value and
 * stores it or writes a problem text. The Check functions look at the whole command, so they need
 * the options to have been taken first. Texts are stored as pointers, not copies, so the argument
 * strings must outlive the command.
 */
#include <stdio.h>
#include <string.h>

#include "vantrel-device/reports/lab_file.h"
#include "vantrel-device/verbs/report_verbs.h"

namespace {

// The format must hold exactly one %s for detail. A message that is too long is cut to the buffer,
// and the result is -1 so that callers can return it directly.
int Problem(char problem[COMMAND_PROBLEM_SIZE], const char *format, const char *detail) {
    snprintf(problem, COMMAND_PROBLEM_SIZE, format, detail);
    return -1;
}

// The option has no value and cannot fail, so the other two parameters go unused.
int TakeForce(DeviceCommand *command, const char *, char *) {
    command->report.force = true;
    return 0;
}

// A file's name, as the files after the options are taken.
int TakeName(const char **target, const char *option, const char *value, char problem[COMMAND_PROBLEM_SIZE]) {
    // Null alone means that an option was not given; an empty name would count as given and yet
    // name no file.
    if (value[0] == '\0')
        return Problem(problem, "%s takes a file's name, not an empty one", option);
    *target = value;
    return 0;
}

int TakeAsFound(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.asFound, "--as-found", v, p); }
int TakeAsLeft(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.asLeft, "--as-left", v, p); }
int TakeLab(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.lab, "--lab", v, p); }
int TakeJson(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.json, "--json", v, p); }
int TakeOut(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.out, "--out", v, p); }
int TakeHtml(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.html, "--html", v, p); }

// A text the certificate shows: what a record's texts may be.
int TakeText(const char **target, const char *option, const char *value, char problem[COMMAND_PROBLEM_SIZE]) {
    if (!IsPlainText(value, strlen(value)))
        return Problem(problem, "%s takes 1 to 200 characters without a control character", option);
    *target = value;
    return 0;
}

int TakeNumber(DeviceCommand *c, const char *v, char *p) { return TakeText(&c->report.number, "--number", v, p); }
int TakeCustomer(DeviceCommand *c, const char *v, char *p) {
    return TakeText(&c->report.customer, "--customer", v, p);
}

// A whole number of months, 1 to REPORT_INTERVAL_LIMIT, in plain digits.
int TakeInterval(DeviceCommand *command, const char *value, char problem[COMMAND_PROBLEM_SIZE]) {
    int32_t months = 0;
    size_t length = strlen(value);
    // The length limit keeps months at 999 or less for digits, so the sum cannot overflow; a
    // longer value skips the loop and is refused below.
    bool digits = length > 0 && length <= 3;
    for (size_t i = 0; i < length && digits; i++) {
        digits = value[i] >= '0' && value[i] <= '9';
        // "12" gives 1, then 12. In "1x" the x still goes into the sum, but digits is then false,
        // so the result is never stored. Leading zeros pass: "007" is 7.
        months = months * 10 + (value[i] - '0');
    }
    if (!digits || months < 1 || months > REPORT_INTERVAL_LIMIT)
        return Problem(problem, "--interval takes a whole number of months from 1 to 120, not '%.20s'", value);
    command->report.intervalMonths = months;
    return 0;
}

int TakePaper(DeviceCommand *command, const char *value, char problem[COMMAND_PROBLEM_SIZE]) {
    if (strcmp(value, "A4") != 0 && strcmp(value, "Letter") != 0)
        return Problem(problem, "--paper takes A4 or Letter, not '%.20s'", value);
    command->report.letter = strcmp(value, "Letter") == 0;
    return 0;
}

// Compares the names as text. Null equals nothing, not even another null, so two options that were
// both left out do not count as a clash.
bool Same(const char *a, const char *b) { return a != nullptr && b != nullptr && strcmp(a, b) == 0; }

}  // namespace

// A new option needs a row here and a Take function of this signature; the count below follows
// from the array. --force has no value name because it takes no value.
const VerbOption CERTIFICATE_OPTIONS[] = {
    {"--as-found", "RECORD", false, TakeAsFound}, {"--as-left", "RECORD", false, TakeAsLeft},
    {"--lab", "FILE", false, TakeLab},            {"--number", "ID", false, TakeNumber},
    {"--customer", "NAME", false, TakeCustomer},  {"--interval", "MONTHS", false, TakeInterval},
    {"--paper", "A4|Letter", false, TakePaper},   {"--json", "FILE", false, TakeJson},
    {"--out", "FILE", false, TakeOut},            {"--force", nullptr, false, TakeForce},
};
const int32_t CERTIFICATE_OPTION_COUNT = (int32_t)(sizeof CERTIFICATE_OPTIONS / sizeof CERTIFICATE_OPTIONS[0]);
static_assert(sizeof CERTIFICATE_OPTIONS / sizeof CERTIFICATE_OPTIONS[0] <= VERB_OPTION_LIMIT,
              "the parser keeps track of this many options");

const VerbOption HISTORY_OPTIONS[] = {{"--html", "FILE", false, TakeHtml}, {"--force", nullptr, false, TakeForce}};
const int32_t HISTORY_OPTION_COUNT = (int32_t)(sizeof HISTORY_OPTIONS / sizeof HISTORY_OPTIONS[0]);

int CheckCertificateCommand(const DeviceCommand *command, char problem[COMMAND_PROBLEM_SIZE]) {
    const ReportOptions *o = &command->report;
    // The required names are tested first, so o->out is not null when the messages below print it.
    // --as-found, --lab and --json may stay null.
    if (o->asLeft == nullptr)
        return Problem(problem, "%s", "certificate needs --as-left RECORD");
    if (o->out == nullptr)
        return Problem(problem, "%s", "certificate needs --out FILE");
    // A file written must not be one read, nor the other one written.
    if (Same(o->out, o->asLeft) || Same(o->out, o->asFound) || Same(o->out, o->lab) || Same(o->out, o->json))
        return Problem(problem, "--out %.40s names a file that the certificate also reads or writes", o->out);
    // The clash of --json with --out was caught above, so only the files read remain. A null json
    // matches nothing, so the message never prints a null name.
    if (Same(o->json, o->asLeft) || Same(o->json, o->asFound) || Same(o->json, o->lab))
        return Problem(problem, "--json %.40s names a file that the certificate reads", o->json);
    return 0;
}

int CheckHistoryCommand(const DeviceCommand *command, char problem[COMMAND_PROBLEM_SIZE]) {
    // Without --html the name is null, Same is false for each record, and the command passes.
    for (int32_t i = 0; i < command->fileCount; i++) {
        if (Same(command->report.html, command->files[i]))
            return Problem(problem, "--html %.40s names a record that history reads", command->report.html);
    }
    return 0;
}
