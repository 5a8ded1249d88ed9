#ifndef VANTREL_DEVICE_REPORTS_CERTIFICATE_MODEL_H
#define VANTREL_DEVICE_REPORTS_CERTIFICATE_MODEL_H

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

struct Certificate {
    const VerificationRecord *asFound;  // null: an as-left record alone
    const VerificationRecord *asLeft;
    const LabFile *lab;                 // null: the laboratory is not named
    char number[(int)FREE_TEXT_SIZE + (int)UTC_TEXT_SIZE];  // the asset and a stamp at most
    const char *customer;               // null when neither option nor lab file names one
    char issued[DAY_TEXT_SIZE];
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

// The UTC time to issue at, from the tool's clock (basics/clock.h). -1
// after saying what is wrong.
int IssueTime(char text[UTC_TEXT_SIZE]);

// The page and its JSON copy: -1 when the text does not fit size bytes.
int FormatCertificatePage(const Certificate *certificate, char *text, size_t size, size_t *length);
int FormatCertificateJson(const Certificate *certificate, char *text, size_t size, size_t *length);

#endif
