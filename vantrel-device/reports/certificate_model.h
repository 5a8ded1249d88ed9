#ifndef VANTREL_DEVICE_REPORTS_CERTIFICATE_MODEL_H
#define VANTREL_DEVICE_REPORTS_CERTIFICATE_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include "driver/morvaneio.h"
#include "vantrel-device/record/record_model.h"
#include "vantrel-device/reports/lab_file.h"
#include "vantrel-device/reports/report_options.h"

// What a certificate states, gathered once from the checked records, the
// lab file and the options, for its page and its JSON copy alike.

struct CertificateChange {
    int32_t slot;
    double before;  // as found
    double after;   // as left
};

// The item's maker, as the certificate names it.
extern const char *const CERTIFICATE_MANUFACTURER;

// What marks a draft on every page of it.
extern const char *const CERTIFICATE_DRAFT_MARK;

struct Certificate {
    const VerificationRecord *asFound;  // null: an as-left record alone
    const VerificationRecord *asLeft;
    const LabFile *lab;                 // null: the laboratory is not named
    char number[(int)FREE_TEXT_SIZE + (int)UTC_TEXT_SIZE];  // the asset and a stamp at most
    const char *customer;               // null when neither option nor lab file names one
    const char *serial;                 // the item's serial number: the records', else the option's or the lab
                                        // file's; null when none names one
    char issued[DAY_TEXT_SIZE];
    // Who authorises: the lab file's "name, function", split at its first
    // comma; "" when not named (or no function given). The date is the
    // date of issue unless an option or the lab file gives it.
    char authoriser[FREE_TEXT_SIZE];
    char authoriserFunction[FREE_TEXT_SIZE];
    char authorisedOn[DAY_TEXT_SIZE];
    // A certificate with no laboratory named or no one named to authorise
    // it is a draft: every page says so, and so does the console.
    bool draft;
    const char *draftReason;  // why, as the console says it; null when not a draft
    int32_t intervalMonths;
    char nextDue[DAY_TEXT_SIZE];      // "" without an interval
    bool letter;
    int32_t changeCount;
    CertificateChange changes[CAL_CONSTANT_COUNT];
};

// Checks that the records make one certificate: kinds, asset, edition,
// order, standards; -1 after saying on standard error what is wrong.
int CheckCertificateRecords(const VerificationRecord *asFound, const VerificationRecord *asLeft);

// Fills *certificate from checked records; issuedAt is the UTC time of
// issue. -1 after saying what is wrong (an issue before the calibration).
int GatherCertificate(const VerificationRecord *asFound, const VerificationRecord *asLeft, const LabFile *lab,
                      const ReportOptions *options, const char *issuedAt, Certificate *certificate);

// A quantity's statement of conformity to its specification, in words,
// under the one rule its record decided every point by, without a capital
// or a full stop:
// "conforms to its specification at every test point under guarded
// acceptance"; the conditional verdicts and a fail say at how many points.
// brief: the summary's form, capitalised, without the rule: "Conforms at
// every test point", "Does not conform: beyond the limit by more than U at
// 2 of 8 test points".
void ConformityStatement(const RecordQuantity *quantity, DecisionRule rule, bool brief, char *text, size_t size);

// "guarded acceptance", "simple acceptance".
const char *RulePhrase(DecisionRule rule);

// The rule a quantity's points were decided by under its record's rule:
// simple acceptance gives way to guarded acceptance at a TUR below 4, and
// says so ("simple acceptance (guarded where the TUR is below 4)").
const char *QuantityRulePhrase(const RecordQuantity *quantity, DecisionRule rule);

// The UTC time to issue at, from the tool's clock (basics/clock.h). -1
// after saying what is wrong.
int IssueTime(char text[UTC_TEXT_SIZE]);

// The page and its JSON copy: -1 when the text does not fit size bytes.
int FormatCertificatePage(const Certificate *certificate, char *text, size_t size, size_t *length);
int FormatCertificateJson(const Certificate *certificate, char *text, size_t size, size_t *length);

#endif
