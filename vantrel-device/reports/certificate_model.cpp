/*
 * Decides whether one or two verification records can make a certificate, gathers what it states,
 * and words its statements of conformity. CheckCertificateRecords has to pass before
 * GatherCertificate runs, as the latter takes the records' agreement for granted; IssueTime
 * supplies the time it issues at. The gathered certificate keeps pointers into the records, the
 * lab file and the options, so these must outlive it. Refusals are reported through SayProblem,
 * whose result is handed back as the failure. The phrase functions work on a record's quantity
 * alone and do not need a gathered certificate.
 */
#include "vantrel-device/reports/certificate_model.h"

#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/clock.h"
#include "vantrel-device/basics/problem.h"
#include "vantrel-device/constants/table_compare.h"

const char *const CERTIFICATE_MANUFACTURER = "Morvane";
// The page puts this inside a quoted CSS string through plain printing, without escaping, so it
// must hold no double quote, backslash or line break.
const char *const CERTIFICATE_DRAFT_MARK = "DRAFT: not authorised";

namespace {

// A standard past its due date at the record's day, not allowed by it.
int CheckStandards(const VerificationRecord *record, const char *which) {
    // The permission covers the whole record, so both standards are then accepted without a look
    // at their dates.
    if (record->allowOverdue)
        return 0;
    const RecordStandard *standards[] = {&record->meter, &record->thermometer};
    const char *names[] = {"reference meter", "thermometer"};
    for (int i = 0; i < 2; i++) {
        // A standard that was not named has no due date of its own to be held to. The first
        // overdue one ends the check, so a second is not reported in the same run.
        if (standards[i]->named && standards[i]->overdue) {
            return SayProblem("refused: the %s record's %s %.200s was overdue (due %s) on %.10s, and the record does "
                              "not say it was allowed",
                              which, names[i], standards[i]->identification, standards[i]->due, record->date);
        }
    }
    return 0;
}

// The article is part of the phrase, so that the refusals read correctly for each kind.
const char *KindPhrase(RecordKind kind) {
    return kind == RECORD_AS_FOUND ? "an as found" : (kind == RECORD_AS_LEFT ? "an as left" : "a verification");
}

}  // namespace

// The as-left record is checked first and by itself, because it may come alone; a null as-found
// record then ends the check with success. The comparisons between the two records follow, and the
// as-found record's standards come last.
int CheckCertificateRecords(const VerificationRecord *asFound, const VerificationRecord *asLeft) {
    if (asLeft->kind != RECORD_AS_LEFT)
        return SayProblem("refused: the --as-left record is %s record, not an as left one", KindPhrase(asLeft->kind));
    if (CheckStandards(asLeft, "as-left") != 0)
        return -1;
    if (asFound == nullptr)
        return 0;
    if (asFound->kind != RECORD_AS_FOUND)
        return SayProblem("refused: the --as-found record is %s record, not an as found one",
                          KindPhrase(asFound->kind));
    if (strcmp(asFound->asset, asLeft->asset) != 0)
        return SayProblem("refused: the records are of two assets, '%.200s' as found and '%.200s' as left",
                          asFound->asset, asLeft->asset);
    if (asFound->apex != asLeft->apex)
        return SayProblem("refused: the records are of two editions, a %s as found and a %s as left",
                          EditionName(asFound->editionFlag), EditionName(asLeft->editionFlag));
    // Serial numbers are compared only when both records hold one, so a record without a serial
    // number can be paired with one that has it.
    if (asFound->item.hasSerial && asLeft->item.hasSerial && strcmp(asFound->item.serial, asLeft->item.serial) != 0)
        return SayProblem("refused: the records are of two serial numbers, '%.200s' as found and '%.200s' as left",
                          asFound->item.serial, asLeft->item.serial);
    // Within the same second is before: the times have no finer digits.
    if (strcmp(asFound->finished, asLeft->date) > 0)
        return SayProblem("refused: the as-found record (%s to %s) is not dated before the as-left record (%s)",
                          asFound->date, asFound->finished, asLeft->date);
    return CheckStandards(asFound, "as-found");
}

// On failure the certificate is left partly filled and must not be used. The order of the steps
// matters: the day of issue is set before it serves as the default for the authorisation, and the
// authoriser is split out before the draft is decided.
int GatherCertificate(const VerificationRecord *asFound, const VerificationRecord *asLeft, const LabFile *lab,
                      const ReportOptions *options, const char *issuedAt, Certificate *certificate) {
    // The zeros are relied on further down: texts that are not set stay "", pointers stay null,
    // and the count of changes starts at 0.
    memset(certificate, 0, sizeof *certificate);
    certificate->asFound = asFound;
    certificate->asLeft = asLeft;
    certificate->lab = lab;
    certificate->letter = options->letter;
    // Issue in the very second the verification ended is accepted; an earlier time is refused.
    if (strcmp(issuedAt, asLeft->finished) < 0)
        return SayProblem("refused: the time of issue %s lies before the as-left verification ended (%s)", issuedAt,
                          asLeft->finished);
    // Keeps the first ten characters, the day, and drops the time.
    snprintf(certificate->issued, sizeof certificate->issued, "%.10s", issuedAt);
    if (options->number != nullptr) {
        snprintf(certificate->number, sizeof certificate->number, "%s", options->number);
    } else {
        // The asset and the as-left time: one calibration, one number.
        char stamp[UTC_TEXT_SIZE];
        // Dropping hyphens and colons can only shorten the text, so a date that fits UTC_TEXT_SIZE
        // leaves room here for the terminating zero.
        int n = 0;
        for (const char *c = asLeft->date; *c != '\0'; c++) {
            if (*c != '-' && *c != ':')
                stamp[n++] = *c;
        }
        stamp[n] = '\0';
        snprintf(certificate->number, sizeof certificate->number, "%s-%s", asLeft->asset, stamp);
    }
    // The option wins over the lab file, and an empty entry in the lab file counts as none.
    certificate->customer = options->customer != nullptr ? options->customer
                            : (lab != nullptr && lab->customer[0] != '\0') ? lab->customer
                                                                             : nullptr;
    // The serial number the records hold (verify --serial) comes first: the
    // driver reports none. An option or a lab file may not contradict it.
    const char *recorded = asLeft->item.hasSerial                         ? asLeft->item.serial
                           : asFound != nullptr && asFound->item.hasSerial ? asFound->item.serial
                                                                           : nullptr;
    const char *given = options->serial != nullptr                        ? options->serial
                        : (lab != nullptr && lab->serial[0] != '\0') ? lab->serial
                                                                        : nullptr;
    // A refusal needs both a recorded and a given number that differ. With one of them missing,
    // the other is used; with neither, the serial number stays null.
    if (recorded != nullptr && given != nullptr && strcmp(recorded, given) != 0)
        return SayProblem("refused: the serial number %.200s is not the records' own, %.200s", given, recorded);
    certificate->serial = recorded != nullptr ? recorded : given;
    if (lab != nullptr && lab->authorised[0] != '\0') {
        // Splits at the first comma and trims the spaces around it. For "N N , Head, Lab" the
        // comma is at index 4, so the name length is 4 and drops to 3 for "N N", and the function
        // is "Head, Lab". Without a comma the whole text is the name and the function is empty.
        const char *comma = strchr(lab->authorised, ',');
        size_t nameLength = comma != nullptr ? (size_t)(comma - lab->authorised) : strlen(lab->authorised);
        while (nameLength > 0 && lab->authorised[nameLength - 1] == ' ')
            nameLength--;
        // The cast is needed because the precision taken by "%.*s" is an int, not a size_t.
        snprintf(certificate->authoriser, sizeof certificate->authoriser, "%.*s", (int)nameLength, lab->authorised);
        const char *function = comma != nullptr ? comma + 1 : "";
        while (*function == ' ')
            function++;
        snprintf(certificate->authoriserFunction, sizeof certificate->authoriserFunction, "%s", function);
    }
    // Nobody can sign for a laboratory that is not named, nor sign what names no one.
    certificate->draft = lab == nullptr || certificate->authoriser[0] == '\0';
    certificate->draftReason = lab == nullptr ? "no laboratory is named (--lab FILE)"
                               : certificate->draft ? "the lab file names no one who authorises it (authorised:)"
                                                    : nullptr;
    // Option, then lab file, then the day of issue. The bounds below are checked whichever of them
    // supplied the date.
    const char *authorisedOn = options->authorisedOn != nullptr ? options->authorisedOn
                               : (lab != nullptr && lab->authorisedOn[0] != '\0') ? lab->authorisedOn
                                                                                   : certificate->issued;
    // Authorised once the results were there, and before they were issued.
    if (IsDayBefore(authorisedOn, asLeft->finished))
        return SayProblem("refused: the date of authorisation %.10s lies before the as-left verification ended (%s)",
                          authorisedOn, asLeft->finished);
    if (IsDayBefore(certificate->issued, authorisedOn))
        return SayProblem("refused: the date of authorisation %.10s lies after the date of issue %s", authorisedOn,
                          certificate->issued);
    snprintf(certificate->authorisedOn, sizeof certificate->authorisedOn, "%.10s", authorisedOn);
    certificate->intervalMonths = options->intervalMonths;
    // The months are added to the start of the as-left run, and only for a positive interval;
    // otherwise the due date keeps its empty text.
    if (options->intervalMonths > 0 && AddMonths(asLeft->date, options->intervalMonths, certificate->nextDue) != 0)
        return SayProblem("refused: the next due date lies past the year 9999");
    if (asFound != nullptr) {
        // Without an as-found table nothing is compared and the count stays 0, which by itself
        // therefore does not mean that no adjustment was made. The list has room for a change in
        // every slot and comes out in slot order.
        for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
            double before = asFound->table.constants[slot];
            double after = asLeft->table.constants[slot];
            // A plain == would call 0.0 and -0.0 equal, and a NaN different from itself.
            if (!SameBits(before, after))
                certificate->changes[certificate->changeCount++] = CertificateChange{slot, before, after};
        }
    }
    return 0;
}

int IssueTime(char text[UTC_TEXT_SIZE]) {
    // The text is written only when the clock could be read.
    int64_t now = 0;
    return ToolNow("issue at", &now) == 0 ? FormatUtcTime(now, text) : -1;
}

// Whatever is not simple acceptance is worded as guarded.
const char *RulePhrase(DecisionRule rule) { return rule == DECISION_SIMPLE ? "simple acceptance" : "guarded acceptance"; }

bool AnyPointGuarded(const RecordQuantity *q) {
    for (int32_t i = 0; i < q->pointCount; i++) {
        if (q->points[i].rule == DECISION_GUARDED)
            return true;
    }
    return false;
}

const char *QuantityRulePhrase(const RecordQuantity *q, DecisionRule rule) {
    // The 4 is spelled out in the phrase below, so a changed threshold stops the build until the
    // words are changed with it.
    static_assert(SIMPLE_TUR_AT_LEAST == 4, "the phrase names the TUR");
    if (rule == DECISION_SIMPLE && AnyPointGuarded(q))
        return "simple acceptance (guarded where the TUR is below 4)";
    return RulePhrase(rule);
}

// Builds the sentence from fragments chosen by the quantity's verdict, then adds a remark on
// points that cannot pass. The text is cut off at size, without a sign to the caller.
void ConformityStatement(const RecordQuantity *q, DecisionRule rule, bool brief, char *text, size_t size) {
    // The points that make the quantity's verdict, and those no rule can
    // pass (TUR below 1), which may still fail beyond the limit by more than U.
    int32_t worst = 0, unpassable = 0;
    // Counts the points that share the quantity's verdict: with a fail and 2 failing points among
    // 8, worst is 2 and the text says "at 2 of 8 test points", whatever the verdicts of the other
    // 6.
    for (int32_t i = 0; i < q->pointCount; i++) {
        worst += q->points[i].verdict == q->verdict ? 1 : 0;
        unpassable += q->points[i].decidable ? 0 : 1;
    }
    char where[64];
    // The single point comes first, as "every" or "all" would read wrongly for one.
    if (q->pointCount == 1)
        snprintf(where, sizeof where, "at its one test point");
    else if (q->verdict == VERDICT_PASS)
        snprintf(where, sizeof where, "at every test point");
    else if (worst == q->pointCount)
        snprintf(where, sizeof where, "at all %d test points", (int)q->pointCount);
    else
        snprintf(where, sizeof where, "at %d of %d test points", (int)worst, (int)q->pointCount);
    // As a sentence says it ("conforms", " to its specification", " only
    // conditionally"), and as the summary does.
    const char *verbs[VERDICT_COUNT][3] = {{"conforms", "", "Conforms"},
                                           {"conforms", " only conditionally", "Conforms conditionally"},
                                           {"does not conform", ", conditionally,", "Does not conform, conditionally"},
                                           {"does not conform", "", "Does not conform"}};
    // Indexed by verdict like the verbs above, so both tables must follow the enum's order. The
    // entries end in a space because the place is appended directly. A fail under simple
    // acceptance does not mention U, since that rule does not weigh the error against it.
    const char *details[VERDICT_COUNT] = {"", "within the limit, but by less than U, ", "beyond the limit by less than U ",
                                          rule == DECISION_SIMPLE ? "beyond the limit " : "beyond the limit by more than U "};
    // A verdict outside the enum is worded as a fail, which also keeps the index within the
    // tables.
    int v = q->verdict >= VERDICT_PASS && q->verdict < VERDICT_COUNT ? (int)q->verdict : (int)VERDICT_FAIL;
    // A fail at 2 of 8 points under guarded acceptance gives "does not conform to its
    // specification under guarded acceptance: the error is beyond the limit by more than U at 2 of
    // 8 test points"; the brief form starts at "Does not conform: " and leaves out the rule.
    int used = brief ? snprintf(text, size, "%s%s%s%s", verbs[v][2], v == VERDICT_PASS ? " " : ": ", details[v], where)
                     : snprintf(text, size, "%s to its specification%s under %s%s%s%s%s", verbs[v][0], verbs[v][1],
                                QuantityRulePhrase(q, rule), v == VERDICT_PASS ? " " : ": ",
                                v == VERDICT_PASS ? "" : "the error is ", details[v], where);
    // snprintf returns the length it would have needed, so a value of size or more means the text
    // was cut off, and adding to it would write past the buffer.
    if (unpassable > 0 && used > 0 && (size_t)used < size) {
        if (q->pointCount == 1)
            snprintf(text + used, size - (size_t)used, "; no rule can pass it (TUR below 1)");
        else
            snprintf(text + used, size - (size_t)used, "; no rule can pass %d of the %d (TUR below 1)", (int)unpassable,
                     (int)q->pointCount);
    }
}
