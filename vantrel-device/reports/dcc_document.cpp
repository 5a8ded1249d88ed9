/*
 * Turns a finished certificate into a Digital Calibration Certificate, the XML counterpart of its
 * HTML page, with that page embedded as base64. FormatCertificateDcc is the entry: it starts one
 * XmlWriter over the caller's buffer, and the helpers append their sections to it in document
 * order. The helpers return no status; a failure stays in the writer until XmlFinish reports it at
 * the end. The as-left record must be present, while the as-found record and the lab file may be
 * null. What is not known is written as an explicit substitute such as "not stated", and
 * Statements explains several of these gaps in words.
 */
#include "vantrel-device/reports/dcc_document.h"

#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/reports/base64_text.h"
#include "vantrel-device/reports/dcc_elements.h"
#include "vantrel-device/reports/dcc_results.h"
#include "vantrel-device/reports/xml_writer.h"

// Shared by CoreData, which writes it as the country, and Statements, which quotes it in the note
// explaining why. One constant keeps the element and its explanation in agreement.
const char *const DCC_COUNTRY_NOT_STATED = "ZZ";

namespace {

// Index 0 is as found and 1 as left, the order of the records arrays in ResponsiblePersons and
// Statements. The hyphenated words go before a noun, "The as-left results"; the phrases below end
// a declaration's name, "Traceability, as left".
const char *const KIND_WORDS[2] = {"as-found", "as-left"};
const char *const KIND_PHRASES[2] = {"as found", "as left"};

// The day a UTC time "YYYY-MM-DDTHH:MM:SSZ" falls on, as xs:date.
struct Day {
    char text[DAY_TEXT_SIZE];
};

// Keeps at most the first ten characters, so "2026-03-04T10:15:00Z" gives "2026-03-04"; the form
// is not checked. Returning the struct by value lets a caller pass DayOf(...).text straight to a
// function, since the temporary lives until that call's full expression ends.
Day DayOf(const char *utc) {
    Day day;
    snprintf(day.text, sizeof day.text, "%.10s", utc);
    return day;
}

void Software(XmlWriter *xml) {
    // The last argument of XmlOpen holds the element's attributes, as the root element's
    // namespaces show; the sections here need none.
    XmlOpen(xml, "dcc:dccSoftware", "");
    XmlOpen(xml, "dcc:software", "");
    DccText(xml, "dcc:name", "vantrel-device");
    XmlElement(xml, "dcc:release", VANTREL_VERSION);
    XmlWords(xml, "dcc:type", "application");
    DccRich(xml, "dcc:description", nullptr,
            "vantrel-device certificate: this DCC of the same calibration as its page, made from the verification "
            "records");
    XmlClose(xml, "dcc:software");
    XmlClose(xml, "dcc:dccSoftware");
}

// Dates come from up to two records. With an as-found record dated 2026-03-01 and an as-left one
// finished 2026-03-04, the work spans those days; with the as-left record alone, both ends come
// from it, its date and its finished time.
void CoreData(XmlWriter *xml, const Certificate *c) {
    const VerificationRecord *first = c->asFound != nullptr ? c->asFound : c->asLeft;
    XmlOpen(xml, "dcc:coreData", "");
    // No lab file and a lab file with a blank country lead to the same substitute. Statements
    // repeats this test to add its note on the country, so the two conditions must change
    // together.
    XmlElement(xml, "dcc:countryCodeISO3166_1",
               c->lab != nullptr && c->lab->country[0] != '\0' ? c->lab->country : DCC_COUNTRY_NOT_STATED);
    XmlWords(xml, "dcc:usedLangCodeISO639_1", "en");
    XmlWords(xml, "dcc:mandatoryLangCodeISO639_1", "en");
    XmlElement(xml, "dcc:uniqueIdentifier", c->number);
    if (first->hasReceived)
        DccDay(xml, "dcc:receiptDate", first->received);
    // The work began with the first verification and ended with the as-left one.
    DccDay(xml, "dcc:beginPerformanceDate", DayOf(first->date).text);
    DccDay(xml, "dcc:endPerformanceDate", DayOf(c->asLeft->finished).text);
    // Without a lab file the place is not known; the schema wants one of
    // its words, and "other" claims none of the others (a statement says so).
    XmlWords(xml, "dcc:performanceLocation", c->lab != nullptr ? "laboratory" : "other");
    XmlClose(xml, "dcc:coreData");
}

// Describes the device from the as-left record, but takes its receipt and condition from the
// earliest record, since the device was received before the first verification. The optional
// sentences are built first, each with its own leading space, so that an absent one leaves no gap
// in the description.
void Item(XmlWriter *xml, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    const VerificationRecord *first = c->asFound != nullptr ? c->asFound : left;
    char flag[NUMBER_TEXT_SIZE], connection[FREE_TEXT_SIZE + 64], serial[FREE_TEXT_SIZE + 64];
    char received[FREE_TEXT_SIZE + 128] = "";
    FormatShortestNumber(left->editionFlag, 0, flag);
    if (left->ethernet)
        snprintf(connection, sizeof connection, "over Ethernet, IP address %s", left->address);
    else
        snprintf(connection, sizeof connection, "over USB");
    // Only the absence of a serial number is put into words here; a known one is written as an
    // identification further down.
    snprintf(serial, sizeof serial, "%s",
             c->serial != nullptr ? "" : " Serial number: not stated (the MorvaneIO driver reports none).");
    // One known fact is enough for the sentence, and the other is then said to be not stated: "
    // Received 2026-03-01; its condition: not stated." With neither known, the text stays empty.
    if (first->hasReceived || first->hasCondition)
        snprintf(received, sizeof received, " Received %s; its condition: %s.",
                 first->hasReceived ? first->received : "on a day not stated",
                 first->hasCondition ? first->condition : "not stated");
    XmlOpen(xml, "dcc:items", "");
    XmlOpen(xml, "dcc:item", "");
    DccText(xml, "dcc:name", "%s", EditionName(left->editionFlag));
    DccRich(xml, "dcc:description", nullptr, "A %s %s data-acquisition device (edition flag %s), connected %s.%s%s",
            CERTIFICATE_MANUFACTURER, EditionName(left->editionFlag), flag, connection, serial, received);
    XmlOpen(xml, "dcc:manufacturer", "");
    DccText(xml, "dcc:name", "%s", CERTIFICATE_MANUFACTURER);
    XmlClose(xml, "dcc:manufacturer");
    XmlElement(xml, "dcc:model", EditionName(left->editionFlag));
    // The asset is written unconditionally, so this list holds at least one identification even
    // when the serial number is unknown.
    XmlOpen(xml, "dcc:identifications", "");
    if (c->serial != nullptr)
        DccIdentification(xml, "manufacturer", c->serial, "Serial number");
    // An asset number is its owner's mark on the item.
    DccIdentification(xml, "owner", left->asset, "Asset");
    XmlClose(xml, "dcc:identifications");
    XmlClose(xml, "dcc:item");
    XmlClose(xml, "dcc:items");
}

void Laboratory(XmlWriter *xml, const Certificate *c) {
    const LabFile *lab = c->lab;
    XmlOpen(xml, "dcc:calibrationLaboratory", "");
    XmlOpen(xml, "dcc:contact", "");
    DccText(xml, "dcc:name", "%s", lab != nullptr ? lab->name : "not named: no lab file was given");
    // An e-mail address is the schema's must: the lab file's, else empty
    // (a statement says it is not stated), never an invented one.
    XmlElement(xml, "dcc:eMail", lab != nullptr ? lab->email : "");
    XmlOpen(xml, "dcc:location", "");
    // The null test stands in the loop condition, so without a lab file the address count is never
    // read and the fallback below writes the single address line.
    for (int32_t i = 0; lab != nullptr && i < lab->addressCount; i++)
        DccRich(xml, "dcc:further", "Address", "%s", lab->address[i]);
    if (lab == nullptr)
        DccRich(xml, "dcc:further", "Address", "not stated");
    // Unlike the core data, a contact can go without a country, so an unknown one is left out here
    // instead of being given the substitute code.
    if (lab != nullptr && lab->country[0] != '\0')
        XmlElement(xml, "dcc:countryCode", lab->country);
    DccRich(xml, "dcc:further", "Location of the work", "%s", lab != nullptr ? lab->location : "not stated");
    XmlClose(xml, "dcc:location");
    XmlClose(xml, "dcc:contact");
    XmlClose(xml, "dcc:calibrationLaboratory");
}

// Writes one responsible person. A null function leaves out the description altogether, as for the
// technicians; signer marks the person who authorises the certificate.
void Person(XmlWriter *xml, const char *name, const char *role, const char *function, bool signer) {
    XmlOpen(xml, "dcc:respPerson", "");
    XmlOpen(xml, "dcc:person", "");
    DccText(xml, "dcc:name", "%s", name);
    XmlClose(xml, "dcc:person");
    if (function != nullptr)
        DccRich(xml, "dcc:description", "Function", "%s", function);
    XmlElement(xml, "dcc:role", role);
    XmlWords(xml, "dcc:mainSigner", signer ? "true" : "false");
    XmlClose(xml, "dcc:respPerson");
}

bool IsDraft(const Certificate *c) { return c->draft; }

// Lists the technician of each record present, as found first, then the authoriser. Someone who
// did both verifications appears twice, because each entry carries its own role.
void ResponsiblePersons(XmlWriter *xml, const Certificate *c) {
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    const char *roles[2] = {"performed the verification as found", "performed the verification as left"};
    XmlOpen(xml, "dcc:respPersons", "");
    for (int i = 0; i < 2; i++) {
        if (records[i] != nullptr)
            Person(xml, records[i]->hasTechnician ? records[i]->technician : "not named in the record", roles[i],
                   nullptr, false);
    }
    // A draft names no authoriser: the name is replaced, the role says why, and mainSigner is
    // false. A function is still written if the certificate has one.
    bool named = !IsDraft(c);
    Person(xml, named ? c->authoriser : "not named: no lab file names who authorises",
           named ? "authorised the certificate" : "authorises the certificate: not named, so it is a draft",
           c->authoriserFunction[0] != '\0' ? c->authoriserFunction : "not stated", named);
    XmlClose(xml, "dcc:respPersons");
}

// The customer's name comes from the certificate itself, while the address, e-mail and contact
// come from the lab file, so a name can stand beside details that are not stated.
void Customer(XmlWriter *xml, const Certificate *c) {
    const LabFile *lab = c->lab;
    // Zero stands both for no lab file and for a lab file without address lines. That keeps the
    // loop off a null pointer and sends both cases to the one "not stated" line.
    int32_t lines = lab != nullptr ? lab->customerAddressCount : 0;
    XmlOpen(xml, "dcc:customer", "");
    DccText(xml, "dcc:name", "%s", c->customer != nullptr ? c->customer : "not stated");
    XmlElement(xml, "dcc:eMail", lab != nullptr ? lab->customerEmail : "");
    XmlOpen(xml, "dcc:location", "");
    for (int32_t i = 0; i < lines; i++)
        DccRich(xml, "dcc:further", "Address", "%s", lab->customerAddress[i]);
    if (lines == 0)
        DccRich(xml, "dcc:further", "Address", "not stated");
    // Whom the customer names for the work: no field of a contact's own.
    DccRich(xml, "dcc:further", "Contact", "%s",
            lab != nullptr && lab->customerContact[0] != '\0' ? lab->customerContact : "not stated");
    XmlClose(xml, "dcc:location");
    XmlClose(xml, "dcc:customer");
}

// A standard as a sentence names it: "the reference meter Bench meter
// BM-17 (certificate CAL-2026-0042, due 2027-01-31)".
void StandardWords(const char *kind, const RecordStandard *s, char *text, size_t size) {
    // The overdue remark goes inside the parentheses, after the date: "due 2026-01-31; past its
    // due date on the day ...". The sentence built around it in Traceability then still reads on.
    snprintf(text, size, "the %s %s (certificate %s, due %s%s)", kind, s->identification, s->certificate, s->due,
             s->overdue ? "; past its due date on the day of the verification, a use the record says was allowed"
                        : "");
}

// Writes one of three statements for a record: no standards and no uncertainty budget, a budget
// resting on stated defaults, or traceable through two named standards. The index i must match the
// record, since it picks the words only.
void Traceability(XmlWriter *xml, const VerificationRecord *r, int i) {
    DccStatementFacts facts = DccFacts("vantrel_traceability");
    // facts refers to this buffer, so it has to stay in scope until the DccStatement calls below
    // have run.
    char name[64];
    snprintf(name, sizeof name, "Traceability, %s", KIND_PHRASES[i]);
    facts.declarationName = name;
    facts.traceable = r->traceable ? 1 : 0;
    if (!r->traceable && !r->hasBudget) {
        DccStatement(xml, "dcc:statement", &facts,
                     "The %s results are not traceable. No reference standards were named for that verification "
                     "(verify was run without a standards file), so its uncertainties hold nothing for the reference "
                     "meter's and the thermometer's own errors, and nothing links its results to the SI.",
                     KIND_WORDS[i]);
        return;
    }
    // Reached only when the record has a budget, since the case without one has returned above.
    // The uncertainty then exists but rests on defaults, which is why the wording differs.
    if (!r->traceable) {
        DccStatement(xml, "dcc:statement", &facts,
                     "The %s results are not traceable. The reference standards were not named: U takes the stated "
                     "defaults of its measuring equipment, not calibrated instruments.",
                     KIND_WORDS[i]);
        return;
    }
    // Each buffer has room for the three free texts of a standard plus the fixed words. They are
    // static and so shared between calls: each call refills both before using them, and two calls
    // must not overlap.
    static char meter[3 * FREE_TEXT_SIZE + 256], thermometer[3 * FREE_TEXT_SIZE + 256];
    StandardWords("reference meter", &r->meter, meter, sizeof meter);
    StandardWords("thermometer", &r->thermometer, thermometer, sizeof thermometer);
    DccStatement(xml, "dcc:statement", &facts,
                 "The %s results are traceable to the International System of Units (SI) through %s and %s and "
                 "their calibration certificates.",
                 KIND_WORDS[i], meter, thermometer);
}

void Adjustment(XmlWriter *xml, const Certificate *c) {
    // Has to come first: the comparison at the end reads the as-found checksum, and without that
    // record nothing can be said about what was changed.
    if (c->asFound == nullptr) {
        DccNote(xml, "dcc:statement", "vantrel_adjustment", "Adjustment",
                "Not stated: without an as-found record the constants before the adjustment are not known. The "
                "as-left table has the checksum %s.",
                c->asLeft->tableCrc32);
        return;
    }
    if (c->changeCount == 0) {
        DccNote(xml, "dcc:statement", "vantrel_adjustment", "Adjustment",
                "No adjustment was made: the as-left table of constants is the as-found table (checksum %s).",
                c->asLeft->tableCrc32);
        return;
    }
    // Sized for the case that all the constants changed, with 160 bytes for each entry. Being
    // static, it keeps the text of an earlier call until it is cleared below.
    static char changes[CAL_CONSTANT_COUNT * 160];
    size_t used = 0;
    changes[0] = '\0';
    for (int32_t i = 0; i < c->changeCount; i++) {
        const CertificateChange *change = &c->changes[i];
        // owner starts with the text for a slot that belongs to no option and is overwritten only
        // when FindSlotOwner finds one, so the parentheses in the list are never empty.
        char before[NUMBER_TEXT_SIZE], after[NUMBER_TEXT_SIZE], owner[96] = "no option calibrates this slot";
        FormatShortestNumber(change->before, 0, before);
        FormatShortestNumber(change->after, 0, after);
        SlotOwner slot;
        if (FindSlotOwner(change->slot, &slot))
            snprintf(owner, sizeof owner, "option %d, %s %s", (int)slot.quantity, slot.name,
                     slot.isSlope ? "slope" : "offset");
        // used is the position where the next entry is appended. The separator goes before each
        // entry but the first, giving "slot 4 (...) from 1 to 2; slot 9 (...) from 3 to 4".
        used += (size_t)snprintf(changes + used, sizeof changes - used, "%sslot %d (%s) from %s to %s",
                                 i > 0 ? "; " : "", (int)change->slot, owner, before, after);
    }
    DccNote(xml, "dcc:statement", "vantrel_adjustment", "Adjustment",
            "vantrel-cal changed %d of the 128 constants (table checksum %s as found, %s as left): %s.",
            (int)c->changeCount, c->asFound->tableCrc32, c->asLeft->tableCrc32, changes);
}

// Writes the declarations, several of them depending on what the certificate lacks. The conditions
// mirror the fallbacks of the sections before it, so a new substitute value there may need its
// explanation here.
void Statements(XmlWriter *xml, const Certificate *c) {
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    XmlOpen(xml, "dcc:statements", "");
    if (IsDraft(c)) {
        DccStatementFacts facts = DccFacts("vantrel_draft");
        facts.declarationName = "Draft";
        // Marks the declaration as not valid, as the authorisation further down does for a draft.
        facts.valid = 0;
        DccStatement(xml, "dcc:statement", &facts, "%s: %s.", CERTIFICATE_DRAFT_MARK, c->draftReason);
    }
    for (int i = 0; i < 2; i++) {
        if (records[i] != nullptr)
            Traceability(xml, records[i], i);
    }
    // Each record carries its own rule statement, so the two verifications are declared separately
    // and may have been judged by different rules.
    for (int i = 0; i < 2; i++) {
        if (records[i] == nullptr)
            continue;
        // The facts are made anew on each pass, so nothing set for the as-found rule carries over
        // to the as-left one.
        DccStatementFacts facts = DccFacts("vantrel_decisionRule");
        char name[64];
        snprintf(name, sizeof name, "Decision rule, %s", KIND_PHRASES[i]);
        facts.declarationName = name;
        facts.norm = "ILAC-G8:09/2019";
        DccStatement(xml, "dcc:statement", &facts,
                     "%s. Verdicts: pass, conditional pass, conditional fail, fail; a quantity's verdict is that of its "
                     "worst point.",
                     records[i]->ruleStatement);
    }
    DccNote(xml, "dcc:statement", "vantrel_limits", "Limits of error",
            "Each quantity was judged at every test point against its limit of error, the Vantrel's published "
            "accuracy, as vantrel-device holds it in its accuracy table; each result states its quantity's "
            "limit.");
    if (c->asFound == nullptr) {
        DccNote(xml, "dcc:statement", "vantrel_noAsFound", "No as-found results",
                "This certificate was made from an as-left record alone, so it states neither the errors before "
                "the adjustment nor the adjustment made.");
    }
    Adjustment(xml, c);
    if (c->lab == nullptr || c->lab->country[0] == '\0') {
        DccNote(xml, "dcc:statement", "vantrel_countryNotStated", "Country",
                "The laboratory's country is not stated (%s): the core data's country is %s, the code that "
                "ISO 3166-1 leaves to its users, for an unknown country, since core data cannot go without one.",
                c->lab == nullptr ? "no lab file was given" : "the lab file has no country: line",
                DCC_COUNTRY_NOT_STATED);
    }
    // Both arrays and the conditional in the loop use the same order: 0 for the laboratory, 1 for
    // the customer.
    const char *const emailKeys[2] = {"email", "customer-email"};
    const char *const emailOwners[2] = {"laboratory", "customer"};
    for (int i = 0; i < 2; i++) {
        // Without a lab file both addresses count as empty, so both notes are written. Otherwise
        // only the address that is blank gets one, and the note names the line the lab file lacks.
        const char *address = c->lab == nullptr ? "" : i == 0 ? c->lab->email : c->lab->customerEmail;
        if (address[0] != '\0')
            continue;
        char name[64], why[64];
        snprintf(name, sizeof name, "E-mail address of the %s", emailOwners[i]);
        // Built in either case but used only when a lab file exists; without one the note gives
        // that as its reason.
        snprintf(why, sizeof why, "the lab file has no %s: line", emailKeys[i]);
        DccNote(xml, "dcc:statement", i == 0 ? "vantrel_laboratoryEmailNotStated" : "vantrel_customerEmailNotStated",
                name, "The %s's e-mail address is not stated (%s): the eMail of its contact, which the schema "
                "requires, is empty.", emailOwners[i], c->lab == nullptr ? "no lab file was given" : why);
    }
    if (c->lab == nullptr) {
        DccNote(xml, "dcc:statement", "vantrel_locationNotStated", "Location of the work",
                "The laboratory and the place of the work are not stated: no lab file was given. The core "
                "data's performance location says other, which claims neither a laboratory nor a customer.");
    }
    DccNote(xml, "dcc:statement", "vantrel_itemOnly", nullptr, "The results relate only to the item calibrated.");
    DccNote(xml, "dcc:statement", "vantrel_reproduction", nullptr, "This certificate may be reproduced in full only.");
    DccStatementFacts issued = DccFacts("vantrel_issued");
    issued.declarationName = "Date of issue";
    issued.date = c->issued;
    DccStatement(xml, "dcc:statement", &issued, "Issued on %s (UTC).", c->issued);
    // This statement is written for a draft too, marked not valid and worded as not authorised,
    // with the reason for the draft. The date is then quoted as the page's, not as a day on which
    // someone authorised it.
    DccStatementFacts authorised = DccFacts("vantrel_authorisation");
    authorised.declarationName = "Date of authorisation";
    authorised.date = c->authorisedOn;
    authorised.valid = IsDraft(c) ? 0 : 1;
    if (IsDraft(c))
        DccStatement(xml, "dcc:statement", &authorised,
                     "Not authorised: %s; the page's date of authorisation is %s.", c->draftReason,
                     c->authorisedOn);
    else
        DccStatement(xml, "dcc:statement", &authorised, "Authorised by %s on %s.", c->authoriser, c->authorisedOn);
    // An interval of zero or less means that none was requested, and no due date is declared at
    // all.
    if (c->intervalMonths > 0) {
        DccStatementFacts due = DccFacts("vantrel_nextDue");
        char period[16];
        // An ISO 8601 duration in months: 12 gives "P12M". Sixteen bytes hold the letters, the
        // terminator and the longest 32-bit number. The due date itself is taken from the
        // certificate and not worked out from this period.
        snprintf(period, sizeof period, "P%dM", (int)c->intervalMonths);
        due.declarationName = "Next calibration due";
        due.date = c->nextDue;
        due.period = period;
        DccStatement(xml, "dcc:statement", &due,
                     "Next calibration due, at the customer's request of an interval of %d months: %s.",
                     (int)c->intervalMonths, c->nextDue);
    }
    XmlClose(xml, "dcc:statements");
}

// The file's own name, without its folders, as the document's file name.
void BaseName(const char *path, char shown[PROBLEM_PATH_LIMIT + 1]) {
    // A path without separators is its own base name.
    const char *name = path;
    // The last separator wins, so "out/2026/page.html" gives "page.html". The backslash counts
    // only on Windows, because elsewhere it may be part of a file name.
    for (const char *c = path; *c != '\0'; c++) {
#ifdef _WIN32
        if (*c == '\\')
            name = c + 1;
#endif
        if (*c == '/')
            name = c + 1;
    }
    // Escaped as a message shows a path: XML holds no control character.
    ShowPath(name, shown);
}

// Embeds the finished page, so the caller must have formatted it before asking for the DCC. Only
// the base name is recorded, which keeps the folders of the machine out of the certificate.
void Document(XmlWriter *xml, const char *page, size_t pageLength, const char *pageName) {
    static char name[PROBLEM_PATH_LIMIT + 1];
    BaseName(pageName, name);
    XmlOpen(xml, "dcc:document", "");
    DccText(xml, "dcc:name", "The calibration certificate's page");
    XmlElement(xml, "dcc:fileName", name);
    XmlWords(xml, "dcc:mimeType", "text/html");
    // The element is written by hand so that its content can go straight to the output, and the
    // indentation is therefore made here, two spaces for each open element. The writer's depth
    // does not change, so the closing dcc:document still matches.
    for (int32_t i = 0; i < xml->depth; i++)
        XmlRaw(xml, "  ", 2);
    // The counts are the exact lengths of the literals: 16 characters here, and 18 below including
    // the line break. They must change with the tag's text.
    XmlRaw(xml, "<dcc:dataBase64>", 16);
    // Goes past the writer's escaping straight to its output; base64 uses no character that XML
    // would need escaped.
    ReportBase64(&xml->out, page, pageLength);
    XmlRaw(xml, "</dcc:dataBase64>\n", 18);
    XmlClose(xml, "dcc:document");
}

}  // namespace

// Writes the whole DCC into text and returns 0 with its length, or returns what Refuse gives with
// the reason in problem. After a refusal the buffer may hold part of a document and must not be
// used.
int FormatCertificateDcc(const Certificate *c, const char *page, size_t pageLength, const char *pageName, char *text,
                         size_t size, size_t *length, char problem[PROBLEM_TEXT_SIZE]) {
    // Static, so a single writer serves all calls and two certificates must not be formatted at
    // the same time. XmlStart binds it to the new buffer each time.
    static XmlWriter xml;
    XmlStart(&xml, text, size);
    XmlOpen(&xml, "dcc:digitalCalibrationCertificate",
            "xmlns:dcc=\"https://ptb.de/dcc\" xmlns:si=\"https://ptb.de/si\" schemaVersion=\"3.1.2\"");
    XmlOpen(&xml, "dcc:administrativeData", "");
    // The DCC schema fixes the order of these sections, so the calls cannot be rearranged, and the
    // measurement results and the embedded page follow after the administrative data is closed.
    Software(&xml);
    CoreData(&xml, c);
    Item(&xml, c);
    Laboratory(&xml, c);
    ResponsiblePersons(&xml, c);
    Customer(&xml, c);
    Statements(&xml, c);
    XmlClose(&xml, "dcc:administrativeData");
    DccMeasurementResults(&xml, c);
    Document(&xml, page, pageLength, pageName);
    XmlClose(&xml, "dcc:digitalCalibrationCertificate");
    // The one place where failures are noticed: the calls above run to the end even if the writer
    // has already refused something or run out of room.
    if (XmlFinish(&xml, length) == 0)
        return 0;
    // A refusal has its own reason and is told first; what remains is a document too long for the
    // buffer, reported with the buffer's size.
    if (xml.refused)
        return Refuse(problem, "the DCC cannot be written: %s; nothing written", xml.refusal);
    return Refuse(problem, "the DCC does not fit in %d bytes; nothing written", (int)size);
}
