/*
 * Turns the command line of two verbs into one ReportOptions, in two passes. The loop over the
 * words only collects texts, through a table that maps each option name to the pointer it fills.
 * Once all words are read, the checks that need the whole set run: required options, the form of
 * values, and file names that would collide. The results point into argv rather than copying it,
 * so argv must outlive the options.
 */
#include "vantrel-device/report_options.h"

#include <stdio.h>
#include <string.h>

#include "vantrel-device/certificate_lab.h"

namespace {

// Returns -1 so that a caller can report and leave in one statement. The format must take exactly
// one string; a message that is too long is cut to REPORT_PROBLEM_SIZE.
int Problem(char problem[REPORT_PROBLEM_SIZE], const char *format, const char *detail) {
    snprintf(problem, REPORT_PROBLEM_SIZE, format, detail);
    return -1;
}

// A whole number of months, 1 to REPORT_INTERVAL_LIMIT, digits only.
int ParseMonths(const char *text, int32_t *months) {
    int32_t value = 0;
    size_t length = strlen(text);
    // At most three digits keeps the value at 999 or below, so the sum in the loop cannot
    // overflow. Leading zeros pass: "012" is 12.
    if (length == 0 || length > 3)
        return -1;
    for (size_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    if (value < 1 || value > REPORT_INTERVAL_LIMIT)
        return -1;
    *months = value;
    return 0;
}

// A value option and where its text goes. A target that is still null means the option has not
// been given yet, so the targets must start out null.
struct ValueOption {
    const char *name;
    bool history;  // the verb that takes it
    const char **target;
};

}  // namespace

int ParseReportOptions(int argc, const char *const *argv, int next, bool history, ReportOptions *options,
                       char problem[REPORT_PROBLEM_SIZE]) {
    memset(options, 0, sizeof *options);
    const char *interval = nullptr;
    const char *paper = nullptr;
    const ValueOption values[] = {
        {"--as-found", false, &options->asFound}, {"--as-left", false, &options->asLeft},
        {"--lab", false, &options->lab},          {"--number", false, &options->number},
        {"--customer", false, &options->customer}, {"--interval", false, &interval},
        {"--paper", false, &paper},               {"--json", false, &options->json},
        {"--out", false, &options->out},          {"--html", true, &options->html},
    };
    const char *verb = history ? "history" : "certificate";
    int firstRecord = -1;
    for (int i = next; i < argc; i++) {
        const char *word = argv[i];
        if (strcmp(word, "--force") == 0) {
            options->force = true;
            continue;
        }
        const ValueOption *option = nullptr;
        for (const ValueOption &candidate : values) {
            // An option of the other verb is not matched here and ends up as an unknown option
            // below.
            if (strcmp(word, candidate.name) == 0 && candidate.history == history)
                option = &candidate;
        }
        if (option != nullptr) {
            if (*option->target != nullptr)
                return Problem(problem, "%s is given twice", word);
            // The word after the option is its value whatever it looks like, even with a leading
            // dash; only an empty or absent one is refused.
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return Problem(problem, "%s needs a value", word);
            *option->target = argv[++i];
            continue;
        }
        if (word[0] == '-')
            return Problem(problem, "unknown option '%.40s'", word);
        if (word[0] == '\0')
            return Problem(problem, "%s", "an empty name");
        if (!history)
            return Problem(problem, "too many arguments for %s", verb);
        // The records come together, after or between the options.
        if (firstRecord < 0)
            firstRecord = i;
        else if (options->records + options->recordCount != argv + i)
            return Problem(problem, "%s", "history's records go together, not split by options");
        // The records are a slice of argv, which is why they must be adjacent. With records at
        // argv[3] and argv[4], the next must be argv[5]; one at argv[7] is refused.
        options->records = argv + firstRecord;
        options->recordCount++;
    }
    // What follows applies to certificate only.
    if (history) {
        if (options->recordCount == 0)
            return Problem(problem, "%s", "history needs a RECORD");
        return 0;
    }
    if (options->asLeft == nullptr)
        return Problem(problem, "%s", "certificate needs --as-left RECORD");
    if (options->out == nullptr)
        return Problem(problem, "%s", "certificate needs --out FILE");
    // Without --interval, intervalMonths keeps the 0 set at the start. The message spells out the
    // limit as text, so it has to change along with REPORT_INTERVAL_LIMIT.
    if (interval != nullptr && ParseMonths(interval, &options->intervalMonths) != 0)
        return Problem(problem, "--interval '%.20s' is not a whole number of months from 1 to 120", interval);
    if (paper != nullptr && strcmp(paper, "A4") != 0 && strcmp(paper, "Letter") != 0)
        return Problem(problem, "--paper '%.20s' is neither A4 nor Letter", paper);
    options->letter = paper != nullptr && strcmp(paper, "Letter") == 0;
    if (options->number != nullptr && !IsPlainText(options->number, strlen(options->number)))
        return Problem(problem, "%s", "--number is not 1 to 200 characters without a control character");
    if (options->customer != nullptr && !IsPlainText(options->customer, strlen(options->customer)))
        return Problem(problem, "%s", "--customer is not 1 to 200 characters without a control character");
    // Names are compared as written, not as resolved paths. Options that were not given are null
    // and skipped; out itself was checked above.
    const char *names[] = {options->asFound, options->asLeft, options->lab, options->json};
    for (const char *name : names) {
        if (name != nullptr && strcmp(name, options->out) == 0)
            return Problem(problem, "--out %.40s names a file that the certificate reads or writes too", options->out);
    }
    if (options->json != nullptr && (strcmp(options->json, options->asLeft) == 0 ||
                                     (options->asFound != nullptr && strcmp(options->json, options->asFound) == 0)))
        return Problem(problem, "--json %.40s names a record the certificate reads", options->json);
    return 0;
}
