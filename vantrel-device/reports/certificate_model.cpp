#include "vantrel-device/reports/certificate_model.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "vantrel-device/constants/table_compare.h"

namespace {

int Refuse(const char *what) {
    fprintf(stderr, "vantrel-device: refused: %s\n", what);
    return -1;
}

// A standard past its due date at the record's day, not allowed by it.
int CheckStandards(const VerificationRecord *record, const char *which) {
    if (record->allowOverdue)
        return 0;
    const RecordStandard *standards[] = {&record->meter, &record->thermometer};
    const char *names[] = {"reference meter", "thermometer"};
    for (int i = 0; i < 2; i++) {
        if (standards[i]->present && standards[i]->overdue) {
            char reason[PROBLEM_TEXT_SIZE];
            snprintf(reason, sizeof reason,
                     "the %s record's %s %.200s was overdue (due %s) on %.10s, and the record does not say it "
                     "was allowed",
                     which, names[i], standards[i]->identification, standards[i]->due, record->date);
            return Refuse(reason);
        }
    }
    return 0;
}

const char *KindPhrase(int32_t kind) {
    return kind == RECORD_AS_FOUND ? "an as found" : (kind == RECORD_AS_LEFT ? "an as left" : "a verification");
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The day months after day (its day of month kept, or the month's last).
int AddMonths(const char *day, int32_t months, char out[RECORD_DAY_SIZE]) {
    int year = atoi(day);
    int month = atoi(day + 5);
    int date = atoi(day + 8);
    int index = (year * 12 + (month - 1)) + months;
    year = index / 12;
    month = index % 12 + 1;
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int last = lengths[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
    if (date > last)
        date = last;
    if (year > 9999 || month < 1 || month > 12 || date < 1 || date > 31)
        return -1;
    char wide[32];
    int length = snprintf(wide, sizeof wide, "%04d-%02d-%02d", year, month, date);
    if (length != RECORD_DAY_SIZE - 1)
        return -1;
    memcpy(out, wide, RECORD_DAY_SIZE);
    return 0;
}

}  // namespace

int CheckCertificateRecords(const VerificationRecord *asFound, const VerificationRecord *asLeft) {
    char reason[PROBLEM_TEXT_SIZE];
    if (asLeft->kind != RECORD_AS_LEFT) {
        snprintf(reason, sizeof reason, "the --as-left record is %s record, not an as left one",
                 KindPhrase(asLeft->kind));
        return Refuse(reason);
    }
    if (CheckStandards(asLeft, "as-left") != 0)
        return -1;
    if (asFound == nullptr)
        return 0;
    if (asFound->kind != RECORD_AS_FOUND) {
        snprintf(reason, sizeof reason, "the --as-found record is %s record, not an as found one",
                 KindPhrase(asFound->kind));
        return Refuse(reason);
    }
    if (strcmp(asFound->asset, asLeft->asset) != 0) {
        snprintf(reason, sizeof reason, "the records are of two assets, '%.200s' as found and '%.200s' as left",
                 asFound->asset, asLeft->asset);
        return Refuse(reason);
    }
    if (asFound->apex != asLeft->apex) {
        snprintf(reason, sizeof reason, "the records are of two editions, a %s as found and a %s as left",
                 asFound->apex ? "Vantrel Apex" : "Vantrel", asLeft->apex ? "Vantrel Apex" : "Vantrel");
        return Refuse(reason);
    }
    // Within the same second is before: the times have no finer digits.
    if (strcmp(asFound->finished, asLeft->date) > 0) {
        snprintf(reason, sizeof reason, "the as-found record (%s to %s) is not dated before the as-left record (%s)",
                 asFound->date, asFound->finished, asLeft->date);
        return Refuse(reason);
    }
    return CheckStandards(asFound, "as-found");
}

int GatherCertificate(const VerificationRecord *asFound, const VerificationRecord *asLeft, const LabFile *lab,
                      const ReportOptions *options, const char *issuedAt, Certificate *certificate) {
    memset(certificate, 0, sizeof *certificate);
    certificate->asFound = asFound;
    certificate->asLeft = asLeft;
    certificate->lab = lab;
    certificate->letter = options->letter;
    if (strcmp(issuedAt, asLeft->finished) < 0) {
        char reason[PROBLEM_TEXT_SIZE];
        snprintf(reason, sizeof reason, "the time of issue %s lies before the as-left verification ended (%s)",
                 issuedAt, asLeft->finished);
        return Refuse(reason);
    }
    snprintf(certificate->issued, sizeof certificate->issued, "%.10s", issuedAt);
    if (options->number != nullptr) {
        snprintf(certificate->number, sizeof certificate->number, "%s", options->number);
    } else {
        // The asset and the as-left time: one calibration, one number.
        char stamp[UTC_TEXT_SIZE];
        int n = 0;
        for (const char *c = asLeft->date; *c != '\0'; c++) {
            if (*c != '-' && *c != ':')
                stamp[n++] = *c;
        }
        stamp[n] = '\0';
        snprintf(certificate->number, sizeof certificate->number, "%s-%s", asLeft->asset, stamp);
    }
    certificate->customer = options->customer != nullptr ? options->customer
                            : (lab != nullptr && lab->customer[0] != '\0') ? lab->customer
                                                                             : nullptr;
    certificate->intervalMonths = options->intervalMonths;
    if (options->intervalMonths > 0 && AddMonths(asLeft->date, options->intervalMonths, certificate->nextDue) != 0)
        return Refuse("the next due date lies past the year 9999");
    if (asFound != nullptr) {
        for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
            double before = asFound->table.constants[slot];
            double after = asLeft->table.constants[slot];
            if (!SameBits(before, after))
                certificate->changes[certificate->changeCount++] = CertificateChange{slot, before, after};
        }
    }
    return 0;
}

const RecordQuantity *FindQuantity(const VerificationRecord *record, int32_t option) {
    if (record == nullptr)
        return nullptr;
    for (int32_t i = 0; i < record->quantityCount; i++) {
        if (record->quantities[i].option == option)
            return &record->quantities[i];
    }
    return nullptr;
}

ErrorUnit UnitOf(const RecordQuantity *quantity) {
    if (quantity->celsius)
        return ErrorUnit{1, "&#176;C", "degrees C", "&#176;C"};
    return ErrorUnit{1000, "mV", "mV", "V"};
}

int IssueTime(char text[UTC_TEXT_SIZE]) {
    const char *fixed = getenv("VANTREL_DEVICE_NOW");
    if (fixed != nullptr) {
        if (!IsUtcTimeText(fixed, strlen(fixed))) {
            fprintf(stderr, "vantrel-device: VANTREL_DEVICE_NOW '%.40s' is not a UTC time YYYY-MM-DDTHH:MM:SSZ\n",
                    fixed);
            return -1;
        }
        snprintf(text, UTC_TEXT_SIZE, "%s", fixed);
        return 0;
    }
    if (FormatUtcTime(time(nullptr), text) != 0) {
        fprintf(stderr, "vantrel-device: the clock gives no time to issue at\n");
        return -1;
    }
    return 0;
}
