#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/edition_name.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/reports/certificate_instruments.h"
#include "vantrel-device/reports/certificate_model.h"
#include "vantrel-device/reports/report_text.h"
#include "vantrel-device/constants/slot_names.h"
#include "vantrel-device/reports/svg_plot.h"

// The certificate as one HTML page: its style sheet inline, its plots
// inline SVG, nothing that a browser would fetch from anywhere.

namespace {

// A verdict as a page writes it, capitalised: "Conditional pass".
struct VerdictWord {
    char text[24];
};

VerdictWord Word(Verdict verdict) {
    VerdictWord word;
    snprintf(word.text, sizeof word.text, "%s", VerdictName(verdict));
    if (word.text[0] >= 'a' && word.text[0] <= 'z')
        word.text[0] = (char)(word.text[0] - 'a' + 'A');
    return word;
}

void Style(ReportText *out, const Certificate *c) {
    ReportPrint(out, "<style>\n@page {\n  size: %s;\n  margin: 18mm 16mm 18mm 16mm;\n", c->letter ? "Letter" : "A4");
    // A draft is not a certificate yet: every page's head says so in its place.
    if (c->draft)
        ReportPrint(out, "  @top-left { content: \"%s\"; font: bold 9pt sans-serif; }\n", CERTIFICATE_DRAFT_MARK);
    else
        ReportPrint(out, "  @top-left { content: \"Calibration certificate\"; font: 9pt sans-serif; }\n");
    ReportPrint(out, "  @top-right { content: \"Certificate ");
    ReportCssString(out, c->number);
    ReportPrint(out, "\"; font: 9pt sans-serif; }\n");
    ReportPrint(out, "  @bottom-left { content: \"");
    ReportCssString(out, c->lab != nullptr ? c->lab->name : "Laboratory not named");
    ReportPrint(out, "\"; font: 9pt sans-serif; }\n");
    ReportPrint(out, "  @bottom-right { content: \"Page \" counter(page) \" of \" counter(pages); font: 9pt sans-serif; }\n");
    ReportPrint(out, "}\n");
    ReportBodyStyle(out);
    // A quantity's page: its statement first, so that nothing of it is left
    // to follow its tables onto a page of its own; two plots side by side.
    ReportPrint(out, "p { orphans: 3; widows: 3; }\n"
                     "table.points { font-size: 8.5pt; }\n"
                     "table.points th, table.points td { padding: 1pt 3pt; }\n"
                     "table.points th { white-space: nowrap; }\n"
                     "table.summary { table-layout: fixed; font-size: 8.5pt; line-height: 1.25; }\n"
                     "table.summary td { padding: 1pt 3pt; }\n"
                     "table.pairs { line-height: 1.25; }\n"
                     "span.code { white-space: nowrap; }\n"
                     "table.summary th { width: 40%%; }\n"
                     "table.summary th:first-child { width: 20%%; }\n"
                     "table.pairs { table-layout: fixed; }\n"
                     "table.facts.pairs th { width: 21%%; }\n"
                     "table.pairs td { width: 29%%; }\n"
                     "figure.plots { display: flex; justify-content: space-between; }\n"
                     "figure.plots svg.plot { width: 49%%; max-width: none; }\n"
                     "section.method { font-size: 9pt; line-height: 1.3; }\n"
                     "p.note { font-size: 8.5pt; margin-top: -3pt; }\n"
                     "p.signature { margin-top: 16mm; break-inside: avoid; }\n"
                     "p.standard { margin: 2pt 0; }\n"
                     "p.signature span { display: inline-block; width: 90mm; border-top: 0.8pt solid #000; "
                     "padding-top: 2pt; }\n");
    ReportPrint(out, "</style>\n");
}

void FactCell(ReportText *out, const char *name, const char *value) {
    ReportPrint(out, "<th>%s</th><td>", name);
    ReportHtml(out, value);
    ReportPrint(out, "</td>");
}

void Fact(ReportText *out, const char *name, const char *value) {
    ReportPrint(out, "<tr>");
    FactCell(out, name, value);
    ReportPrint(out, "</tr>\n");
}

bool SameStandard(const RecordStandard *a, const RecordStandard *b) {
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
    const VerificationRecord *found = c->asFound, *left = c->asLeft;
    if (found == nullptr || found->traceable != left->traceable || found->hasBudget != left->hasBudget)
        return false;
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

void LimitText(const RecordQuantity *q, char *text, size_t size) { FormatLimit(q, "&#177;", "&#176;C", text, size); }

const char *const KIND_LABELS[2] = {"As found", "As left"};
const char *const KIND_WORDS[2] = {"as-found", "as-left"};

// An exclusion that names a quantity ("0V to +5V: from 4.500 V ...") is
// stated on that quantity's page, beside its results: the text after the
// name; null when it names none of the record's quantities.
const char *QuantityOfExclusion(const VerificationRecord *r, const char *exclusion, const RecordQuantity **quantity) {
    for (int32_t i = 0; i < r->quantityCount; i++) {
        size_t length = strlen(r->quantities[i].name);
        if (strncmp(exclusion, r->quantities[i].name, length) == 0 && strncmp(exclusion + length, ": ", 2) == 0) {
            *quantity = &r->quantities[i];
            return exclusion + length + 2;
        }
    }
    return nullptr;
}

void Exclusions(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<h2>Exclusions</h2>\n");
    int32_t own = 0, others = 0;
    for (int32_t i = 0; i < left->exclusionCount; i++) {
        const RecordQuantity *q = nullptr;
        if (QuantityOfExclusion(left, left->exclusions[i], &q) != nullptr)
            own++;
        else
            others++;
    }
    if (left->exclusionCount == 0)
        ReportPrint(out, "<p>None: the method verified everything it names.</p>\n");
    else if (others == 0)
        ReportPrint(out, "<p>What the method does not verify of a quantity is stated on its page.</p>\n");
    else
        ReportPrint(out, "<p>%sThe method does not verify:</p>\n<ul>\n",
                    own > 0 ? "What the method does not verify of a quantity is stated on its page. " : "");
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

// What the as-left record states the method does not verify of a quantity.
void QuantityExclusions(ReportText *out, const Certificate *c, const RecordQuantity *quantity) {
    const VerificationRecord *left = c->asLeft;
    for (int32_t i = 0; i < left->exclusionCount; i++) {
        const RecordQuantity *q = nullptr;
        const char *what = QuantityOfExclusion(left, left->exclusions[i], &q);
        if (what == nullptr || q != quantity)
            continue;
        ReportPrint(out, " Not verified: ");
        ReportHtml(out, what);
        ReportPrint(out, ".");
    }
}

void DecisionRule(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<h2>Decision rule</h2>\n<p>");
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
    ReportPrint(out, "the %s ", kind);
    ReportHtml(out, s->identification);
    ReportPrint(out, " (certificate <span class=\"code\">");
    ReportHtml(out, s->certificate);
    ReportPrint(out, "</span>, due <span class=\"code\">%s</span>%s)", s->due,
                s->overdue ? "; past its due date on the day of the verification, a use the record says was allowed"
                           : "");
}

void Traceability(ReportText *out, const Certificate *c) {
    ReportPrint(out, "<h2>Traceability</h2>\n");
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    bool shared = SharedStandards(c);
    for (int i = shared ? 1 : 0; i < 2; i++) {
        const VerificationRecord *r = records[i];
        if (r == nullptr)
            continue;
        if (!r->traceable && !r->hasBudget) {
            ReportPrint(out, "<p><strong>The %s results are not traceable.</strong> No reference standards were named "
                             "for that verification (verify was run without a standards file), so its uncertainties "
                             "hold nothing for the reference meter's and the thermometer's own errors, and nothing "
                             "links its results to the SI.</p>\n",
                        KIND_WORDS[i]);
            continue;
        }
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

void SummaryRow(ReportText *out, const RecordQuantity *q, const RecordQuantity *found, const RecordQuantity *left,
                const Certificate *c) {
    ReportPrint(out, "<tr><td>%d: ", (int)q->option);
    ReportHtml(out, q->name);
    ReportPrint(out, "</td>");
    const RecordQuantity *results[2] = {found, left};
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    for (int i = 0; i < 2; i++) {
        if (results[i] == nullptr) {
            ReportPrint(out, "<td>%s</td>", records[i] == nullptr ? "No as-found record." : "Not verified.");
            continue;
        }
        char statement[256];
        ConformityStatement(results[i], records[i]->rule, true, statement, sizeof statement);
        ReportPrint(out, "<td>%s.</td>", statement);
    }
    ReportPrint(out, "</tr>\n");
}

void Conformity(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<h2>Statement of conformity</h2>\n<p>Each quantity was judged at every test point against its "
                     "limit of error, the Vantrel's published accuracy (each quantity's page gives it), ");
    if (c->asFound != nullptr && c->asFound->rule != left->rule)
        ReportPrint(out, "under %s as found and %s as left", RulePhrase(c->asFound->rule), RulePhrase(left->rule));
    else
        ReportPrint(out, "under %s", RulePhrase(left->rule));
    ReportPrint(out, " (ILAC-G8:09/2019; page 2).</p>\n");
    ReportPrint(out, "<table class=\"summary\">\n<tr><th>Option: quantity</th><th>As found%s%s</th>"
                     "<th>As left, %s</th></tr>\n",
                c->asFound != nullptr ? ", " : "", c->asFound != nullptr ? RulePhrase(c->asFound->rule) : "",
                RulePhrase(left->rule));
    for (int32_t i = 0; i < left->quantityCount; i++) {
        const RecordQuantity *q = &left->quantities[i];
        SummaryRow(out, q, FindQuantity(c->asFound, q->option), q, c);
    }
    // A quantity verified as found only has no page of its own: its statement is here.
    for (int32_t i = 0; c->asFound != nullptr && i < c->asFound->quantityCount; i++) {
        const RecordQuantity *q = &c->asFound->quantities[i];
        if (FindQuantity(left, q->option) == nullptr)
            SummaryRow(out, q, q, nullptr, c);
    }
    ReportPrint(out, "</table>\n");
}

// An address's lines, one under the other, or "not stated".
void AddressCell(ReportText *out, const char *name, const char (*lines)[FREE_TEXT_SIZE], int32_t count) {
    ReportPrint(out, "<th>%s</th><td>", name);
    for (int32_t i = 0; i < count; i++) {
        ReportHtml(out, lines[i]);
        ReportPrint(out, "%s", i + 1 < count ? "<br>" : "");
    }
    ReportPrint(out, "%s</td>", count == 0 ? "not stated" : "");
}

// A lab file's text, or "not stated" when it gives none.
const char *Stated(const char *text) { return text[0] != '\0' ? text : "not stated"; }

void FirstPage(ReportText *out, const Certificate *c) {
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
    if (c->asFound != nullptr)
        When(c->asFound->date, found, sizeof found);
    When(left->date, calibrated, sizeof calibrated);
    ReportPrint(out, "<h2>Laboratory, customer, item and dates</h2>\n<table class=\"facts pairs\">\n<tr>");
    FactCell(out, "Laboratory", lab != nullptr ? lab->name : "not named: no lab file was given");
    FactCell(out, "Customer", c->customer != nullptr ? c->customer : "not stated");
    ReportPrint(out, "</tr>\n<tr>");
    AddressCell(out, "Address", lab != nullptr ? lab->address : nullptr, lab != nullptr ? lab->addressCount : 0);
    AddressCell(out, "Customer&#39;s address", lab != nullptr ? lab->customerAddress : nullptr,
                lab != nullptr ? lab->customerAddressCount : 0);
    ReportPrint(out, "</tr>\n<tr>");
    FactCell(out, "Location", Stated(lab != nullptr ? lab->location : ""));
    FactCell(out, "Contact", Stated(lab != nullptr ? lab->customerContact : ""));
    ReportPrint(out, "</tr>\n</table>\n<table class=\"facts pairs\">\n<tr>");
    FactCell(out, "Manufacturer", CERTIFICATE_MANUFACTURER);
    FactCell(out, "Verified as found", c->asFound != nullptr ? found : "not verified as found");
    ReportPrint(out, "</tr>\n<tr>");
    FactCell(out, "Model", EditionName(left->editionFlag));
    FactCell(out, "Calibrated (as left)", calibrated);
    ReportPrint(out, "</tr>\n<tr>");
    FactCell(out, "Serial number", c->serial != nullptr ? c->serial : "not stated (the MorvaneIO driver reports none)");
    FactCell(out, "Date of issue", c->issued);
    ReportPrint(out, "</tr>\n<tr>");
    FactCell(out, "Asset", left->asset);
    FactCell(out, "Connection", connection);
    ReportPrint(out, "</tr>\n</table>\n");
    Traceability(out, c);
    Conformity(out, c);
}

void Method(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<h2>Method</h2>\n<p><strong>Procedure:</strong> ");
    ReportHtml(out, Stated(c->lab != nullptr ? c->lab->procedure : ""));
    ReportPrint(out, "; revision ");
    ReportHtml(out, Stated(c->lab != nullptr ? c->lab->procedureRevision : ""));
    ReportPrint(out, ". ");
    if (c->asFound != nullptr)
        ReportPrint(out, "The errors were measured as found with <strong>vantrel-device %s verify</strong>, the device "
                         "was adjusted with <strong>vantrel-cal %s</strong> (the adjustment is listed at the end), and the "
                         "errors were measured again as left with <strong>vantrel-device %s verify</strong>, ",
                    c->asFound->toolVersion, left->toolVersion, left->toolVersion);
    else
        ReportPrint(out, "The errors were measured as left with <strong>vantrel-device %s verify</strong> after an "
                         "adjustment with <strong>vantrel-cal %s</strong>, ",
                    left->toolVersion, left->toolVersion);
    ReportPrint(out, "through the MorvaneIO driver %.4g. At each test point DAC0 (or DAC1) was set to the test value and "
                     "the reference meter read; each device reading is the mean of 32 samples. This certificate was made "
                     "from the verification records by vantrel-device %s certificate.</p>\n",
                left->driverVersion, VANTREL_VERSION);
    // How each record states U: from its budget (format 2), or with k = 2 and no budget (format 1).
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    bool sameKind = c->asFound == nullptr || c->asFound->hasBudget == left->hasBudget;
    for (int i = sameKind ? 1 : 0; i < 2; i++) {
        const VerificationRecord *r = records[i];
        if (r == nullptr)
            continue;
        const char *which = sameKind ? (c->asFound != nullptr ? "both records" : "the record") : KIND_WORDS[i];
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
    ReadingsOrigin(out, c);
    if (c->asFound == nullptr)
        ReportPrint(out, "<p><strong>No as-found results:</strong> this certificate was made from an as-left record "
                         "alone, so it states neither the errors before the adjustment nor the adjustment made.</p>\n");
}

void Celsius(double value, int decimals, char *text) {
    char number[REPORT_NUMBER_SIZE];
    FormatFixed(value, decimals, number);
    snprintf(text, REPORT_NUMBER_SIZE + 16, "%s &#176;C", number);
}

void Conditions(ReportText *out, const Certificate *c) {
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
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
        ReportPrint(out, "<tr><td>%s</td>", KIND_LABELS[i]);
        if (measured && !r->hasConditions) {
            ReportPrint(out, "<td colspan=\"3\">not recorded (a record of format 1)</td>");
        } else if (measured) {
            char thermometer[REPORT_NUMBER_SIZE + 16], ambient[REPORT_NUMBER_SIZE + 16], humidity[REPORT_NUMBER_SIZE];
            Celsius(k->temperature, 2, thermometer);
            snprintf(ambient, sizeof ambient, "not stated");
            if (k->hasAmbientTemperature)
                Celsius(k->ambientTemperature, 2, ambient);
            snprintf(humidity, sizeof humidity, "not stated");
            if (k->hasHumidity) {
                FormatFixed(k->relativeHumidity, 1, humidity);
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
    ReportPrint(out, "<h2>Reference standards</h2>\n");
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    bool shared = SharedStandards(c);
    for (int i = shared ? 1 : 0; i < 2; i++) {
        const VerificationRecord *r = records[i];
        if (r == nullptr)
            continue;
        const char *which = shared ? "As found and as left" : KIND_LABELS[i];
        if (!r->traceable && !r->hasBudget) {
            ReportPrint(out, "<p><strong>%s: none named; the results are not traceable</strong> (page 1).</p>\n",
                        which);
            continue;
        }
        // A record names its two standards by their role, not by their kind of instrument.
        const RecordStandard *standards[] = {&r->meter, &r->thermometer};
        const char *kinds[] = {"reference meter", "thermometer"};
        for (int s = 0; s < 2; s++) {
            const RecordStandard *standard = standards[s];
            ReportPrint(out, "<p class=\"standard\"><strong>%s, %s:</strong> ", which, kinds[s]);
            ReportHtml(out, standard->identification);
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
                FormatStandardAccuracy(standard, s == 1, "&#177;", "&#176;C", accuracy, sizeof accuracy);
                ReportPrint(out, " Accuracy: %s.", accuracy);  // numbers and fixed words only
                InstrumentSentence(out, standard);
                ReportPrint(out, "</p>\n");
            } else {
                ReportPrint(out, " Accuracy: not recorded (a record of format 1).</p>\n");
            }
        }
    }
}

void MethodPage(ReportText *out, const Certificate *c) {
    ReportPrint(out, "<section class=\"page method\">\n");
    Method(out, c);
    Conditions(out, c);
    Standards(out, c);
    Exclusions(out, c);
    DecisionRule(out, c);
    ReportPrint(out, "</section>\n");
}

// The decimals of a table's errors, U and limits: its smallest U's two
// significant digits, so that one column keeps one decimal place.
int TableDecimals(const RecordQuantity *q, double scale) {
    int decimals = 0;
    for (int32_t i = 0; i < q->pointCount; i++) {
        int d = SignificantDecimals(q->points[i].uncertainty * scale, 2);
        decimals = d > decimals ? d : decimals;
    }
    return decimals;
}

void PointTable(ReportText *out, const char *caption, const VerificationRecord *record, const RecordQuantity *q) {
    ErrorUnit unit = UnitOf(q);
    int valueDecimals = q->celsius ? 2 : 6;
    int decimals = TableDecimals(q, unit.scale);
    // Under simple acceptance each point says which rule decided it: the
    // guarded rule below a TUR of 4.
    bool simple = record->rule == DECISION_SIMPLE && record->hasBudget;  // format 1 has no rule a point
    // Each U with its coverage factor (ISO/IEC 17025 7.8.4.1): the point's own
    // k from its budget, or the k = 2 of a record of format 1.
    bool k = record->hasBudget;
    ReportPrint(out, "<h3>%s</h3>\n<table class=\"points\">\n<tr><th>Test value (%s)</th><th>Reference (%s)</th>"
                     "<th>Device (%s)</th><th>Error (%s)</th><th>U%s (%s)</th>%s<th>Limit &#177; (%s)</th>"
                     "<th>TUR</th>%s<th>Verdict</th></tr>\n",
                caption, unit.valueHtml, unit.valueHtml, unit.valueHtml, unit.html, k ? ", 95 %" : ", k = 2",
                unit.html, k ? "<th>k</th>" : "", unit.html, simple ? "<th>Rule</th>" : "");
    bool undecidable = false;
    for (int32_t i = 0; i < q->pointCount; i++) {
        const RecordPoint *p = &q->points[i];
        char nominal[REPORT_NUMBER_SIZE], reference[REPORT_NUMBER_SIZE], device[REPORT_NUMBER_SIZE];
        char error[REPORT_NUMBER_SIZE], u[REPORT_NUMBER_SIZE], limit[REPORT_NUMBER_SIZE], tur[REPORT_NUMBER_SIZE];
        FormatFixed(p->nominal, valueDecimals, nominal);
        FormatFixed(p->reference, ReferenceDecimals(q, p), reference);
        FormatFixed(p->device, valueDecimals, device);
        FormatFixed(p->error * unit.scale, decimals, error);
        FormatFixed(p->uncertainty * unit.scale, decimals, u);
        FormatFixed(p->limit * unit.scale, decimals, limit);
        FormatFixed(p->tur, 1, tur);
        char factor[REPORT_NUMBER_SIZE + 32] = "";
        if (k) {
            char digits[REPORT_NUMBER_SIZE];
            FormatFixed(p->budget.coverageFactor, 2, digits);
            snprintf(factor, sizeof factor, "<td class=\"n\">%s</td>", digits);
        }
        ReportPrint(out, "<tr><td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td>"
                         "<td class=\"n\">%s</td>%s<td class=\"n\">%s</td><td class=\"n\">%s</td>%s%s%s<td><span class=\"code\">%s</span>%s"
                         "</td></tr>\n",
                    nominal, reference, device, error, u, factor, limit, tur, simple ? "<td>" : "",
                    simple ? DecisionRuleName(p->rule) : "", simple ? "</td>" : "", Word(p->verdict).text,
                    p->decidable ? "" : "&#8224;");
        undecidable = undecidable || !p->decidable;
    }
    ReportPrint(out, "</table>\n");
    // A mark, not words in the cell, so that a row keeps its one line however many points are marked.
    if (undecidable)
        ReportPrint(out, "<p class=\"note\">&#8224; TUR below 1: U is larger than the limit there, and no rule can "
                         "decide the point.</p>\n");
}

// One record's errors of a quantity on a plot of their own, at their own
// scale: the as-left errors stay readable beside far larger as-found ones.
void QuantityPlot(ReportText *out, const RecordQuantity *q, const char *kind, int32_t style) {
    ErrorUnit unit = UnitOf(q);
    static ErrorPlot plot;
    memset(&plot, 0, sizeof plot);
    char title[FREE_TEXT_SIZE + 64];
    snprintf(title, sizeof title, "Error of %s %s against the test value", q->name, kind);
    char xTitle[64], yTitle[64];
    snprintf(xTitle, sizeof xTitle, "test value (%s)", q->celsius ? "degrees C" : "V");
    snprintf(yTitle, sizeof yTitle, "error %s (%s)", kind, unit.text);
    plot.title = title;
    plot.xTitle = xTitle;
    plot.yTitle = yTitle;
    plot.xFromZero = !q->celsius;
    plot.bandFraction = q->limitFraction * unit.scale;
    plot.bandFixed = q->limitFixed * unit.scale;
    plot.seriesCount = 1;
    PlotSeries *series = &plot.series[0];
    series->label = kind;
    series->style = style;
    series->count = q->pointCount < PLOT_POINT_LIMIT ? q->pointCount : PLOT_POINT_LIMIT;
    for (int32_t i = 0; i < series->count; i++)
        series->points[i] = PlotPoint{q->points[i].nominal, q->points[i].error * unit.scale,
                                      q->points[i].uncertainty * unit.scale};
    DrawHalfWidthErrorPlot(out, &plot);
}

// An output's decisions widen its error by half a code, the rounding that
// any voltage between its codes may add.
void HalfCode(ReportText *out, const RecordQuantity *found, const RecordQuantity *left) {
    const RecordQuantity *results[2] = {found, left};
    double half[2] = {0.0, 0.0};
    for (int i = 0; i < 2; i++)
        half[i] = results[i] != nullptr && results[i]->pointCount > 0 ? results[i]->points[0].halfCode : 0.0;
    if (half[0] <= 0.0 && half[1] <= 0.0)
        return;
    char text[2][REPORT_NUMBER_SIZE];
    for (int i = 0; i < 2; i++)
        FormatFixed(half[i] * 1000.0, 3, text[i]);
    if (half[0] > 0.0 && half[1] > 0.0 && strcmp(text[0], text[1]) != 0)
        ReportPrint(out, "<p>Decided with the error widened by half a code, %s mV as found and %s mV as left: the "
                         "rounding between the output's codes.</p>\n",
                    text[0], text[1]);
    else
        ReportPrint(out, "<p>Decided with the error widened by half a code, %s mV: the rounding between the output's "
                         "codes.</p>\n",
                    text[half[1] > 0.0 ? 1 : 0]);
}

void QuantityPage(ReportText *out, const Certificate *c, const RecordQuantity *left) {
    const RecordQuantity *found = FindQuantity(c->asFound, left->option);
    ErrorUnit unit = UnitOf(left);
    ReportPrint(out, "<section class=\"page quantity\">\n<h2>Option %d: ", (int)left->option);
    ReportHtml(out, left->name);
    char limit[160];
    LimitText(left, limit, sizeof limit);
    ReportPrint(out, "</h2>\n<p>Limit of error %s, the Vantrel's published accuracy. Errors, U and limits in %s. "
                     "Traceability: ",
                limit, unit.html);
    // Traceability as each record gives it; once for both when both are traceable.
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    bool both = c->asLeft->traceable && (c->asFound == nullptr || c->asFound->traceable);
    for (int i = both ? 1 : 0; i < 2; i++) {
        if (records[i] == nullptr)
            continue;
        if (!both)
            ReportPrint(out, "%s%s, ", i == 1 && records[0] != nullptr ? "; " : "", i == 0 ? "as found" : "as left");
        if (records[i]->traceable)
            ReportHtml(out, left->traceability);
        else
            ReportPrint(out, "not traceable, for no reference standards were named");
    }
    ReportPrint(out, ".");
    QuantityExclusions(out, c, left);
    ReportPrint(out, "</p>\n<p class=\"conformity\">");
    const RecordQuantity *results[2] = {found, left};
    for (int i = 0; i < 2; i++) {
        if (results[i] == nullptr) {
            ReportPrint(out, "<strong>As found:</strong> %s<br>\n",
                        c->asFound == nullptr ? "no as-found results; the certificate was made from an as-left record alone."
                                              : "not verified as found.");
            continue;
        }
        char statement[256];
        ConformityStatement(results[i], records[i]->rule, false, statement, sizeof statement);
        ReportPrint(out, "<strong>%s: %s.</strong> It %s.%s", KIND_LABELS[i], Word(results[i]->verdict).text, statement,
                    i == 0 ? "<br>\n" : "</p>\n");
    }
    HalfCode(out, found, left);
    ReportPrint(out, "<figure class=\"plots\">\n");
    if (found != nullptr)
        QuantityPlot(out, found, "as found", PLOT_OPEN_CIRCLE_DASHED);
    QuantityPlot(out, left, "as left", PLOT_FILLED_SQUARE_SOLID);
    ReportPrint(out, "</figure>\n");
    if (found != nullptr)
        PointTable(out, "As found", c->asFound, found);
    PointTable(out, "As left", c->asLeft, left);
    ReportPrint(out, "</section>\n");
}

void Adjustment(ReportText *out, const Certificate *c) {
    ReportPrint(out, "<h2>Adjustment</h2>\n");
    if (c->asFound == nullptr) {
        ReportPrint(out, "<p>Not stated: without an as-found record the constants before the adjustment are not known. "
                         "The as-left table has the checksum %s.</p>\n",
                    c->asLeft->tableCrc32);
        return;
    }
    if (c->changeCount == 0) {
        ReportPrint(out, "<p>No adjustment was made: the as-left table of constants is the as-found table (checksum "
                         "%s).</p>\n",
                    c->asLeft->tableCrc32);
        return;
    }
    ReportPrint(out, "<p>vantrel-cal changed %d of the 128 constants (table checksum %s as found, %s as left):</p>\n",
                (int)c->changeCount, c->asFound->tableCrc32, c->asLeft->tableCrc32);
    ReportPrint(out, "<table>\n<tr><th>Slot</th><th>Option</th><th>Constant</th><th>As found</th><th>As left</th></tr>\n");
    for (int32_t i = 0; i < c->changeCount; i++) {
        const CertificateChange *change = &c->changes[i];
        SlotOwner owner;
        char before[NUMBER_TEXT_SIZE], after[NUMBER_TEXT_SIZE];
        FormatExactNumber(change->before, before);
        FormatExactNumber(change->after, after);
        if (FindSlotOwner(change->slot, &owner))
            ReportPrint(out, "<tr><td class=\"n\">%d</td><td class=\"n\">%d</td><td>%s %s</td>", (int)change->slot,
                        (int)owner.option, owner.name, owner.isSlope ? "slope" : "offset");
        else
            ReportPrint(out, "<tr><td class=\"n\">%d</td><td>none</td><td>no option calibrates this slot</td>",
                        (int)change->slot);
        ReportPrint(out, "<td class=\"n\">%s</td><td class=\"n\">%s</td></tr>\n", before, after);
    }
    ReportPrint(out, "</table>\n");
}

void Person(ReportText *out, const char *role, const VerificationRecord *r) {
    ReportPrint(out, "<tr><th>%s</th><td>", role);
    ReportHtml(out, r->hasTechnician ? r->technician : "not named in the record");
    ReportPrint(out, "</td></tr>\n");
}

void ClosingPage(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<section class=\"page closing\">\n");
    Adjustment(out, c);
    ReportPrint(out, "<h2>Statements</h2>\n<p>The results relate only to the item calibrated.</p>\n"
                     "<p>This certificate may be reproduced in full only.</p>\n");
    if (c->intervalMonths > 0)
        ReportPrint(out, "<p>Next calibration due, at the customer's request of an interval of %d months: "
                         "<strong>%s</strong>.</p>\n",
                    (int)c->intervalMonths, c->nextDue);
    ReportPrint(out, "<h2>Performed and authorised</h2>\n<table class=\"facts\">\n");
    if (c->asFound != nullptr)
        Person(out, "Performed by, as found", c->asFound);
    Person(out, "Performed by, as left", left);
    bool named = c->authoriser[0] != '\0';
    Fact(out, "Authorised by", named ? c->authoriser : "not named: no lab file names who authorises");
    Fact(out, "Function", c->authoriserFunction[0] != '\0' ? c->authoriserFunction : "not stated");
    Fact(out, "Date of authorisation", c->authorisedOn);
    ReportPrint(out, "</table>\n<p class=\"signature\"><span>Signature");
    if (named) {
        ReportPrint(out, " of ");
        ReportHtml(out, c->authoriser);
    }
    ReportPrint(out, "</span></p>\n<p class=\"end\">End of certificate ");
    ReportHtml(out, c->number);
    ReportPrint(out, "</p>\n</section>\n");
}

}  // namespace

int FormatCertificatePage(const Certificate *c, char *text, size_t size, size_t *length) {
    ReportText out;
    ReportStart(&out, text, size);
    ReportPrint(&out, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Calibration certificate ");
    ReportHtml(&out, c->number);
    ReportPrint(&out, "</title>\n");
    Style(&out, c);
    ReportPrint(&out, "</head>\n<body>\n<section class=\"first\">\n");
    FirstPage(&out, c);
    ReportPrint(&out, "</section>\n");
    MethodPage(&out, c);
    for (int32_t i = 0; i < c->asLeft->quantityCount; i++)
        QuantityPage(&out, c, &c->asLeft->quantities[i]);
    ClosingPage(&out, c);
    ReportPrint(&out, "</body>\n</html>\n");
    *length = out.used;
    return out.full ? -1 : 0;
}
