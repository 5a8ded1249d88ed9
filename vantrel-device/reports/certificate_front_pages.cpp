/*
 * Writes the HTML of the certificate's opening pages from a Certificate that holds an as-left
 * record and perhaps an as-found one. The as-left record must be there, since it is read without a
 * test; a null as-found record changes wording, rows and columns instead. The two records sit in
 * arrays with as found at 0 and as left at 1, and a loop that starts at 1 lets the as-left record
 * speak for both when they agree. Page 1 refers to page 2 by number, so the sections must stay on
 * the pages where they are. ReportPrint writes the markup, while free text from records and the
 * lab file goes through ReportHtml.
 */
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/reports/certificate_instruments.h"
#include "vantrel-device/reports/certificate_page_parts.h"
#include "vantrel-device/reports/report_text.h"

// The certificate's first two pages: the laboratory, customer, item and
// dates, the traceability and the statements of conformity; the method,
// the conditions, the reference standards, the exclusions and the
// decision rule.

namespace {

// Indexed like the records arrays below, 0 as found and 1 as left; hyphenated because the words
// stand before "results" in a sentence.
const char *const KIND_WORDS[2] = {"as-found", "as-left"};

// Accuracies are compared exactly and texts byte for byte, so the smallest difference gives each
// record its own statement and paragraphs. The instrument behind the readings counts too, through
// SameInstrument.
bool SameStandard(const RecordStandard *a, const RecordStandard *b) {
    // The loop below indexes both range arrays by a's count, so the counts have to agree first.
    if (a->rangeCount != b->rangeCount)
        return false;
    for (int32_t i = 0; i < a->rangeCount; i++) {
        const StandardAccuracy *x = &a->ranges[i], *y = &b->ranges[i];
        if (x->range != y->range || x->readingFraction != y->readingFraction || x->rangeFraction != y->rangeFraction ||
            x->fixed != y->fixed || x->kind != y->kind || x->coverageFactor != y->coverageFactor)
            return false;
    }
    return a->named == b->named && strcmp(a->identification, b->identification) == 0 &&
           strcmp(a->certificate, b->certificate) == 0 && strcmp(a->due, b->due) == 0 && a->overdue == b->overdue &&
           SameInstrument(a, b);
}

// Both records take the same standards, named alike or both the stated
// defaults: one statement and one row each for both.
bool SharedStandards(const Certificate *c) {
    // The null test comes first because the other tests read the as-found record. With no as-found
    // record the answer is false: callers then loop from 0, skip the null entry and label the
    // as-left record by its own name.
    const VerificationRecord *found = c->asFound, *left = c->asLeft;
    if (found == nullptr || found->traceable != left->traceable || found->hasBudget != left->hasBudget)
        return false;
    // The flags are known to be equal by now, so testing the as-left record settles it for both.
    if (!left->traceable && !left->hasBudget)
        return false;  // format 1 names no standard to share
    return SameStandard(&found->meter, &left->meter) && SameStandard(&found->thermometer, &left->thermometer);
}

void Connection(const VerificationRecord *record, char *text, size_t size) {
    if (record->ethernet)
        snprintf(text, size, "Ethernet, IP address %s", record->address);
    else
        snprintf(text, size, "USB");
}

// A date and time as a reader takes it: "2026-12-18 09:30 UTC".
void When(const char *utc, char *text, size_t size) { snprintf(text, size, "%.10s %.5s UTC", utc, utc + 11); }

// Goes through the exclusions twice: first to count those that name a quantity of the as-left
// record and those that don't, as the opening sentence depends on both counts, then to list only
// the latter.
void Exclusions(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<h2>Exclusions</h2>\n");
    int32_t own = 0, others = 0;
    for (int32_t i = 0; i < left->exclusionCount; i++) {
        // q only satisfies the call; what matters here is whether the result is null.
        const RecordQuantity *q = nullptr;
        if (QuantityOfExclusion(left, left->exclusions[i], &q) != nullptr)
            own++;
        else
            others++;
    }
    // With three exclusions of which two name a quantity, own is 2 and others 1: the last branch
    // prints the pointer to the quantities' pages and then opens a list of one item. That branch
    // is the only one that opens the list.
    if (left->exclusionCount == 0)
        ReportPrint(out, "<p>None: the method verified everything it names.</p>\n");
    else if (others == 0)
        ReportPrint(out, "<p>What the method does not verify of a quantity is stated on its page.</p>\n");
    else
        ReportPrint(out, "<p>%sThe method does not verify:</p>\n<ul>\n",
                    own > 0 ? "What the method does not verify of a quantity is stated on its page. " : "");
    // others > 0 holds exactly when the list was opened above, so neither items nor the closing
    // tag can appear without it.
    for (int32_t i = 0; others > 0 && i < left->exclusionCount; i++) {
        const RecordQuantity *q = nullptr;
        if (QuantityOfExclusion(left, left->exclusions[i], &q) != nullptr)
            continue;
        ReportPrint(out, "<li>");
        ReportHtml(out, left->exclusions[i]);
        ReportPrint(out, "</li>\n");
    }
    if (others > 0)
        ReportPrint(out, "</ul>\n");
}

void DecisionRuleSection(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<h2>Decision rule</h2>\n<p>");
    // The rule's full text is compared, not its code, so a difference in wording alone is enough
    // to print both. The first paragraph is then closed here and a second opened, which the lines
    // below finish just as they finish the single one.
    if (c->asFound != nullptr && strcmp(c->asFound->ruleStatement, left->ruleStatement) != 0) {
        ReportPrint(out, "As found: ");
        ReportHtml(out, c->asFound->ruleStatement);
        ReportPrint(out, ".</p>\n<p>As left: ");
    }
    ReportHtml(out, left->ruleStatement);
    ReportPrint(out, ". Verdicts: Pass, Conditional pass, Conditional fail, Fail (ILAC-G8:09/2019). A quantity's "
                     "verdict is that of its worst point.</p>\n");
}

// A standard as a sentence names it: "the reference meter Bench meter
// BM-17 (certificate CAL-2026-0042, due 2027-01-31)".
void StandardWords(ReportText *out, const char *kind, const RecordStandard *s) {
    // kind goes out as it is, so it has to be fixed words without markup characters. The phrase
    // has no full stop, because Traceability joins two of them into one sentence.
    ReportPrint(out, "the %s ", kind);
    ReportHtml(out, s->identification);
    ReportPrint(out, " (certificate <span class=\"code\">");
    ReportHtml(out, s->certificate);
    ReportPrint(out, "</span>, due <span class=\"code\">%s</span>%s)", s->due,
                s->overdue ? "; past its due date on the day of the verification, a use the record says was allowed"
                           : "");
}

// Each record falls into one of three cases, tested in this order: no standards and no budget, a
// budget built on stated defaults, or named standards. The last case is reached only by a
// traceable record, so certificates and due dates are printed only there.
void Traceability(ReportText *out, const Certificate *c) {
    ReportPrint(out, "<h2>Traceability</h2>\n");
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    bool shared = SharedStandards(c);
    // When the standards are shared, only the as-left record is visited and the wording names both
    // verifications.
    for (int i = shared ? 1 : 0; i < 2; i++) {
        const VerificationRecord *r = records[i];
        if (r == nullptr)
            continue;
        // SharedStandards is false for such records, so this text needs no wording for both: two
        // of them give two paragraphs.
        if (!r->traceable && !r->hasBudget) {
            ReportPrint(out, "<p><strong>The %s results are not traceable.</strong> No reference standards were named "
                             "for that verification (verify was run without a standards file), so its uncertainties "
                             "hold nothing for the reference meter's and the thermometer's own errors, and nothing "
                             "links its results to the SI.</p>\n",
                        KIND_WORDS[i]);
            continue;
        }
        // The record has a budget here, since the case without one has just been left; its
        // uncertainties therefore do include the standards, by their default accuracies.
        if (!r->traceable) {
            ReportPrint(out, "<p><strong>The %s results are not traceable.</strong> The reference standards were not "
                             "named: U takes the stated defaults of page 2, not calibrated instruments.</p>\n",
                        shared ? "as-found and as-left" : KIND_WORDS[i]);
            continue;
        }
        ReportPrint(out, "<p>The %s results are traceable to the International System of Units (SI) through ",
                    shared ? "as-found and as-left" : KIND_WORDS[i]);
        StandardWords(out, "reference meter", &r->meter);
        ReportPrint(out, " and ");
        StandardWords(out, "thermometer", &r->thermometer);
        ReportPrint(out, " and their calibration certificates (page 2).</p>\n");
    }
}

// Writes one row with a cell for each verification, so the table keeps its three columns whatever
// is missing. q supplies the option and name and must not be null, while found or left may be.
void SummaryRow(ReportText *out, const RecordQuantity *q, const RecordQuantity *found, const RecordQuantity *left,
                const Certificate *c) {
    ReportPrint(out, "<tr><td>%d: ", (int)q->option);
    ReportHtml(out, q->name);
    ReportPrint(out, "</td>");
    const RecordQuantity *results[2] = {found, left};
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    for (int i = 0; i < 2; i++) {
        // A missing result has two causes: there was no as-found verification at all, or there was
        // one that left this quantity out. The as-left record is always present, so its column can
        // only say "Not verified."
        if (results[i] == nullptr) {
            ReportPrint(out, "<td>%s</td>", records[i] == nullptr ? "No as-found record." : "Not verified.");
            continue;
        }
        char statement[256];
        // Each result is worded under the rule of its own record, since the two verifications may
        // have used different rules.
        ConformityStatement(results[i], records[i]->rule, true, statement, sizeof statement);
        ReportPrint(out, "<td>%s.</td>", statement);
    }
    ReportPrint(out, "</tr>\n");
}

void Conformity(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<h2>Statement of conformity</h2>\n<p>Each quantity was judged at every test point against its "
                     "limit of error, the Vantrel's published accuracy (each quantity's page gives it), ");
    // A single rule is named once; two are named separately. The column headings below give each
    // column's rule in either case.
    if (c->asFound != nullptr && c->asFound->rule != left->rule)
        ReportPrint(out, "under %s as found and %s as left", RulePhrase(c->asFound->rule), RulePhrase(left->rule));
    else
        ReportPrint(out, "under %s", RulePhrase(left->rule));
    ReportPrint(out, " (ILAC-G8:09/2019; page 2).</p>\n");
    // The as-found column stays even without an as-found record; its heading then just lacks the
    // rule, and its cells say why they are empty.
    ReportPrint(out, "<table class=\"summary\">\n<tr><th>Option: quantity</th><th>As found%s%s</th>"
                     "<th>As left, %s</th></tr>\n",
                c->asFound != nullptr ? ", " : "", c->asFound != nullptr ? RulePhrase(c->asFound->rule) : "",
                RulePhrase(left->rule));
    // As-left quantities come first, in their record's order, each paired with the as-found result
    // of the same option number. This relies on FindQuantity giving null when there is no as-found
    // record.
    for (int32_t i = 0; i < left->quantityCount; i++) {
        const RecordQuantity *q = &left->quantities[i];
        SummaryRow(out, q, FindQuantity(c->asFound, q->option), q, c);
    }
    // A quantity verified as found only has no page of its own: its statement is here.
    for (int32_t i = 0; c->asFound != nullptr && i < c->asFound->quantityCount; i++) {
        // With options 1 and 2 as left and 1 and 3 as found, the loop above wrote rows 1 and 2,
        // and this one adds only row 3.
        const RecordQuantity *q = &c->asFound->quantities[i];
        if (FindQuantity(left, q->option) == nullptr)
            SummaryRow(out, q, q, nullptr, c);
    }
    ReportPrint(out, "</table>\n");
}

// An address's lines, one under the other, or "not stated".
void AddressCell(ReportText *out, const char *name, const char (*lines)[FREE_TEXT_SIZE], int32_t count) {
    // name is written as markup, so callers pass character references in it. lines may be null
    // when count is 0, because the loop then never touches it; that is how a certificate without a
    // lab file arrives here.
    ReportPrint(out, "<th>%s</th><td>", name);
    for (int32_t i = 0; i < count; i++) {
        ReportHtml(out, lines[i]);
        // The break goes between lines only, not after the last.
        ReportPrint(out, "%s", i + 1 < count ? "<br>" : "");
    }
    ReportPrint(out, "%s</td>", count == 0 ? "not stated" : "");
}

// A lab file's text, or "not stated" when it gives none.
const char *Stated(const char *text) { return text[0] != '\0' ? text : "not stated"; }

// Writes the procedure, the tools and their versions, how the uncertainty is stated and where the
// reference readings came from. The clauses are built from pieces, so a change to one has to keep
// the punctuation that the next expects.
void Method(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<h2>Method</h2>\n<p><strong>Procedure:</strong> ");
    // Stated looks at the first character, so a missing lab file is passed as an empty string and
    // never as null; both end up as "not stated".
    ReportHtml(out, Stated(c->lab != nullptr ? c->lab->procedure : ""));
    ReportPrint(out, "; revision ");
    ReportHtml(out, Stated(c->lab != nullptr ? c->lab->procedureRevision : ""));
    ReportPrint(out, ". ");
    // Both branches stop at a comma, and the print after them completes the sentence. The
    // adjustment is given the as-left record's tool version, as no other version of it is at hand
    // here.
    if (c->asFound != nullptr)
        ReportPrint(out, "The errors were measured as found with <strong>vantrel-device %s verify</strong>, the device "
                         "was adjusted with <strong>vantrel-cal %s</strong> (the adjustment is listed at the end), and the "
                         "errors were measured again as left with <strong>vantrel-device %s verify</strong>, ",
                    c->asFound->toolVersion, left->toolVersion, left->toolVersion);
    else
        ReportPrint(out, "The errors were measured as left with <strong>vantrel-device %s verify</strong> after an "
                         "adjustment with <strong>vantrel-cal %s</strong>, ",
                    left->toolVersion, left->toolVersion);
    // The version printed last is that of the program making the certificate, which may differ
    // from those the records were made with.
    ReportPrint(out, "through the MorvaneIO driver %.4g. At each test point DAC0 (or DAC1) was set to the test value and "
                     "the reference meter read; each device reading is the mean of 32 samples. This certificate was made "
                     "from the verification records by vantrel-device %s certificate.</p>\n",
                left->driverVersion, VANTREL_VERSION);
    // How each record states U: from its budget (format 2), or with k = 2 and no budget (format 1).
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    // True also without an as-found record, so the loop then visits the as-left record alone. With
    // an as-found record of format 1 and an as-left one of format 2 it is false, and each gets a
    // paragraph under its own name.
    bool sameKind = c->asFound == nullptr || c->asFound->hasBudget == left->hasBudget;
    for (int i = sameKind ? 1 : 0; i < 2; i++) {
        const VerificationRecord *r = records[i];
        if (r == nullptr)
            continue;
        const char *which = sameKind ? (c->asFound != nullptr ? "both records" : "the record") : KIND_WORDS[i];
        // The stated range of k follows from the two extremes: a single rectangular term of
        // half-width a gives 0.95a / (a / √3), about 1.65, and a purely normal budget gives 1.96.
        if (r->hasBudget)
            ReportPrint(out, "<p>Uncertainty (%s): U is the half-width of the interval of 95 %% coverage probability "
                             "of the error, found from the distribution of its budget's terms: the samples' spread "
                             "and the standards' certificates as normal, the standards' specifications, the digits "
                             "read and the device's count as rectangular. Its coverage factor k = U / u<sub>c</sub>, "
                             "between about 1.65 and 1.96, is stated beside each U; each point's budget is in the "
                             "record.</p>\n",
                        which);
        else
            ReportPrint(out, "<p>Uncertainty (%s, of format 1): U is stated with a coverage factor k = 2 (about "
                             "95 %%); its budget was not recorded.</p>\n",
                        which);
    }
    // Adds nothing when every reference was typed.
    ReadingsOrigin(out, c);
    if (c->asFound == nullptr)
        ReportPrint(out, "<p><strong>No as-found results:</strong> this certificate was made from an as-left record "
                         "alone, so it states neither the errors before the adjustment nor the adjustment made.</p>\n");
}

// Takes no buffer size: text must hold REPORT_NUMBER_SIZE + 16 characters, as the buffers in
// Conditions do. The unit and its space take 8 characters as a character reference, so the 16
// cover them.
void Celsius(double value, int decimals, char *text) {
    char number[REPORT_NUMBER_SIZE];
    FormatFixed(value, decimals, number);
    snprintf(text, REPORT_NUMBER_SIZE + 16, "%s &#176;C", number);
}

// Writes a row for each record present, with the device's own sensor always shown and the room's
// columns only when they have something to hold.
void Conditions(ReportText *out, const Certificate *c) {
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    // One record with conditions is enough to give the whole table the three extra columns.
    bool measured = c->asLeft->hasConditions || (c->asFound != nullptr && c->asFound->hasConditions);
    ReportPrint(out, "<h2>Conditions</h2>\n<table>\n<tr><th>Verification</th>%s<th>Device&#39;s own sensor, "
                     "start</th><th>end</th></tr>\n",
                measured ? "<th>Thermometer</th><th>Ambient</th><th>Humidity</th>" : "");
    for (int i = 0; i < 2; i++) {
        const VerificationRecord *r = records[i];
        if (r == nullptr)
            continue;
        const RecordConditions *k = &r->conditions;
        char start[REPORT_NUMBER_SIZE + 16], end[REPORT_NUMBER_SIZE + 16];
        Celsius(k->deviceTemperatureStart, 2, start);
        Celsius(k->deviceTemperatureEnd, 2, end);
        ReportPrint(out, "<tr><td>%s</td>", CERTIFICATE_KIND_LABELS[i]);
        // The single cell spans the three columns that the other record's conditions called for,
        // so this row still fills all six.
        if (measured && !r->hasConditions) {
            ReportPrint(out, "<td colspan=\"3\">not recorded (a record of format 1)</td>");
        } else if (measured) {
            char thermometer[REPORT_NUMBER_SIZE + 16], ambient[REPORT_NUMBER_SIZE + 16], humidity[REPORT_NUMBER_SIZE];
            Celsius(k->temperature, 2, thermometer);
            // Ambient temperature and humidity are optional even in a record with conditions, so
            // each buffer starts as "not stated" and is overwritten only when a value was
            // recorded.
            snprintf(ambient, sizeof ambient, "not stated");
            if (k->hasAmbientTemperature)
                Celsius(k->ambientTemperature, 2, ambient);
            snprintf(humidity, sizeof humidity, "not stated");
            if (k->hasHumidity) {
                FormatFixed(k->relativeHumidity, 1, humidity);
                // 45 becomes "45.0 %". The bound leaves room for the terminating null, and the
                // sign stands single because this is no format string.
                strncat(humidity, " %", sizeof humidity - strlen(humidity) - 1);
            }
            ReportPrint(out, "<td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td>", thermometer,
                        ambient, humidity);
        }
        ReportPrint(out, "<td class=\"n\">%s</td><td class=\"n\">%s</td></tr>\n", start, end);
    }
    ReportPrint(out, "</table>\n");
    // The item's receipt and its condition, when the first verification stated them.
    const VerificationRecord *first = c->asFound != nullptr ? c->asFound : c->asLeft;
    // Either fact alone brings the sentence out; the missing one is then said to be not stated.
    if (first->hasReceived || first->hasCondition) {
        ReportPrint(out, "<p>The item was received %s; its condition: ", first->hasReceived ? first->received : "on a day not stated");
        ReportHtml(out, first->hasCondition ? first->condition : "not stated");
        ReportPrint(out, ".</p>\n");
    }
    if (!measured)
        ReportPrint(out, "<p>The records hold no ambient temperature or humidity.</p>\n");
    else
        ReportPrint(out, "<p>The thermometer's reading is the temperature the verification states; the ambient "
                         "temperature and the relative humidity are the room's; the device's own sensor, read through "
                         "its constants, is shown as such.</p>\n");
}

// Each standard in a paragraph of its own: its name, certificate and due
// date, and its accuracy on each of its ranges with its kind.
void Standards(ReportText *out, const Certificate *c) {
    // Splits the records as Traceability does, so that page 1's references to this page find the
    // same standards and the same grouping here.
    ReportPrint(out, "<h2>Reference standards</h2>\n");
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    bool shared = SharedStandards(c);
    for (int i = shared ? 1 : 0; i < 2; i++) {
        const VerificationRecord *r = records[i];
        if (r == nullptr)
            continue;
        const char *which = shared ? "As found and as left" : CERTIFICATE_KIND_LABELS[i];
        // Only a record with neither names nor a budget stops here. One that rests on defaults
        // goes on, because its default accuracies must be shown.
        if (!r->traceable && !r->hasBudget) {
            ReportPrint(out, "<p><strong>%s: none named; the results are not traceable</strong> (page 1).</p>\n",
                        which);
            continue;
        }
        // A record names its two standards by their role, not by their kind of instrument.
        const RecordStandard *standards[] = {&r->meter, &r->thermometer};
        // Runs parallel to standards: index 0 is the meter and 1 the thermometer, which the s == 1
        // below depends on.
        const char *kinds[] = {"reference meter", "thermometer"};
        for (int s = 0; s < 2; s++) {
            const RecordStandard *standard = standards[s];
            ReportPrint(out, "<p class=\"standard\"><strong>%s, %s:</strong> ", which, kinds[s]);
            ReportHtml(out, standard->identification);
            // Asked of each standard by itself, so the meter and the thermometer may differ in
            // whether they show a certificate.
            if (standard->named) {
                ReportPrint(out, ", certificate <span class=\"code\">");
                ReportHtml(out, standard->certificate);
                ReportPrint(out, "</span>, due <span class=\"code\">%s</span>%s.", standard->due,
                            standard->overdue ? " (overdue; use allowed)" : "");
            } else {
                ReportPrint(out, "; no certificate: not traceable.");
            }
            if (r->hasBudget) {
                char accuracy[STANDARD_RANGE_LIMIT * 200];
                // The sign and the degree unit are passed as character references, so the result
                // is already markup and is printed as it stands. The buffer allows 200 characters
                // for each possible range.
                FormatStandardAccuracy(standard, s == 1, "&#177;", "&#176;C", accuracy, sizeof accuracy);
                ReportPrint(out, " Accuracy: %s.", accuracy);  // numbers and fixed words only
                // Must come before the paragraph is closed; it adds nothing for a standard whose
                // readings were typed.
                InstrumentSentence(out, standard);
                ReportPrint(out, "</p>\n");
            } else {
                ReportPrint(out, " Accuracy: not recorded (a record of format 1).</p>\n");
            }
        }
    }
}

}  // namespace

// name is written as markup and may hold character references, as "Customer&#39;s e-mail" does;
// value is plain text and goes through ReportHtml. Callers replace a null value with words before
// the call.
void CertificateFactCell(ReportText *out, const char *name, const char *value) {
    ReportPrint(out, "<th>%s</th><td>", name);
    ReportHtml(out, value);
    ReportPrint(out, "</td>");
}

// Same order as KIND_WORDS, but worded to stand alone as a row label or at the start of a
// paragraph.
const char *const CERTIFICATE_KIND_LABELS[2] = {"As found", "As left"};

// An exclusion that names a quantity ("0V to +5V: from 4.500 V ...") is
// stated on that quantity's page, beside its results: the text after the
// name; null when it names none of the record's quantities.
const char *QuantityOfExclusion(const VerificationRecord *r, const char *exclusion, const RecordQuantity **quantity) {
    // The name must be followed at once by a colon and a space, so a name that merely begins
    // another one does not match. For "0V to +5V: from 4.500 V" the name has 9 characters and the
    // result starts at character 11, "from 4.500 V". The result points into exclusion and lives as
    // long as it does; on null, *quantity is left untouched.
    for (int32_t i = 0; i < r->quantityCount; i++) {
        size_t length = strlen(r->quantities[i].name);
        if (strncmp(exclusion, r->quantities[i].name, length) == 0 && strncmp(exclusion + length, ": ", 2) == 0) {
            *quantity = &r->quantities[i];
            return exclusion + length + 2;
        }
    }
    return nullptr;
}

// Fills the page from top to bottom: heading, draft mark, the tables of facts, traceability and
// conformity. Unlike the method page it opens no section of its own.
void CertificateFirstPage(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    const LabFile *lab = c->lab;
    ReportPrint(out, "<header>\n<h1>Calibration certificate</h1>\n<p>Certificate number <strong>");
    ReportHtml(out, c->number);
    ReportPrint(out, "</strong></p>\n</header>\n");
    if (c->draft) {
        ReportPrint(out, "<p class=\"draft\"><strong>%s:</strong> ", CERTIFICATE_DRAFT_MARK);
        ReportHtml(out, c->draftReason);
        ReportPrint(out, ".</p>\n");
    }
    // The laboratory on the left, the customer on the right; then the item and the dates.
    char connection[FREE_TEXT_SIZE + 64], found[64], calibrated[64];
    Connection(left, connection, sizeof connection);
    // found stays unset without an as-found record, so its use below has to keep the same test.
    if (c->asFound != nullptr)
        When(c->asFound->date, found, sizeof found);
    When(left->date, calibrated, sizeof calibrated);
    ReportPrint(out, "<h2>Laboratory, customer, item and dates</h2>\n<table class=\"facts pairs\">\n<tr>");
    CertificateFactCell(out, "Laboratory", lab != nullptr ? lab->name : "not named: no lab file was given");
    CertificateFactCell(out, "Customer", c->customer != nullptr ? c->customer : "not stated");
    ReportPrint(out, "</tr>\n<tr>");
    AddressCell(out, "Address", lab != nullptr ? lab->address : nullptr, lab != nullptr ? lab->addressCount : 0);
    // The customer's address and contact come from the lab file, while the name comes from the
    // certificate itself, so either can be stated without the other.
    AddressCell(out, "Customer&#39;s address", lab != nullptr ? lab->customerAddress : nullptr,
                lab != nullptr ? lab->customerAddressCount : 0);
    ReportPrint(out, "</tr>\n<tr>");
    CertificateFactCell(out, "Location", Stated(lab != nullptr ? lab->location : ""));
    CertificateFactCell(out, "Contact", Stated(lab != nullptr ? lab->customerContact : ""));
    // The e-mail addresses beside the contact, only when the lab file gives
    // one: page 1 at its fullest (ten quantities on Letter) has no line to spare.
    if (lab != nullptr && (lab->email[0] != '\0' || lab->customerEmail[0] != '\0')) {
        // The row above is closed and a new one opened, left for the code below to close; the
        // address that is missing, if one is, reads "not stated".
        ReportPrint(out, "</tr>\n<tr>");
        CertificateFactCell(out, "E-mail", Stated(lab->email));
        CertificateFactCell(out, "Customer&#39;s e-mail", Stated(lab->customerEmail));
    }
    ReportPrint(out, "</tr>\n</table>\n<table class=\"facts pairs\">\n<tr>");
    CertificateFactCell(out, "Manufacturer", CERTIFICATE_MANUFACTURER);
    CertificateFactCell(out, "Verified as found", c->asFound != nullptr ? found : "not verified as found");
    ReportPrint(out, "</tr>\n<tr>");
    CertificateFactCell(out, "Model", EditionName(left->editionFlag));
    CertificateFactCell(out, "Calibrated (as left)", calibrated);
    ReportPrint(out, "</tr>\n<tr>");
    CertificateFactCell(out, "Serial number", c->serial != nullptr ? c->serial : "not stated (the MorvaneIO driver reports none)");
    CertificateFactCell(out, "Date of issue", c->issued);
    ReportPrint(out, "</tr>\n<tr>");
    CertificateFactCell(out, "Asset", left->asset);
    CertificateFactCell(out, "Connection", connection);
    ReportPrint(out, "</tr>\n</table>\n");
    Traceability(out, c);
    Conformity(out, c);
}

// Method has to come before Standards, because the paragraph ReadingsOrigin adds to it speaks of
// "the reference standards below".
void CertificateMethodPage(ReportText *out, const Certificate *c) {
    ReportPrint(out, "<section class=\"page method\">\n");
    Method(out, c);
    Conditions(out, c);
    Standards(out, c);
    Exclusions(out, c);
    DecisionRuleSection(out, c);
    ReportPrint(out, "</section>\n");
}
