#ifndef VANTREL_DEVICE_RECORD_RECORD_READ_H
#define VANTREL_DEVICE_RECORD_RECORD_READ_H

#include <stddef.h>
#include <stdint.h>

#include "driver/morvaneio.h"
#include "vantrel-device/constants/constants_file.h"
#include "vantrel-device/basics/calendar.h"

// A verification record as verify writes it (doc/verification-record.md),
// read and checked against its schema, field by field, before anything
// uses it.

enum {
    RECORD_FILE_LIMIT = 262144,  // bytes; a whole device's record is about 20 KiB
    RECORD_TEXT_SIZE = 801,      // 200 characters of up to 4 bytes in UTF-8
    RECORD_QUANTITY_LIMIT = 10,  // one per option 1 to 10
    RECORD_POINT_LIMIT = 32,
    RECORD_EXCLUSION_LIMIT = 16,
    RECORD_DAY_SIZE = 11,        // "YYYY-MM-DD"
    RECORD_VERSION_SIZE = 16
};

enum RecordKind { RECORD_AS_FOUND, RECORD_AS_LEFT, RECORD_VERIFICATION };

// From the best to the worst, so that the worst is the largest.
enum RecordVerdict { RECORD_PASS, RECORD_CONDITIONAL_PASS, RECORD_CONDITIONAL_FAIL, RECORD_FAIL };

struct RecordStandard {
    bool present;  // false for null
    char identification[RECORD_TEXT_SIZE];
    char certificate[RECORD_TEXT_SIZE];
    char due[RECORD_DAY_SIZE];
    bool overdue;
    double accuracyFraction;  // the meter's
    double accuracyFixed;
    double accuracy;          // the thermometer's, degrees C
};

struct RecordPoint {
    double nominal;
    double reference;
    double device;
    double error;
    double limit;
    double uncertainty;
    double tur;
    bool decidable;
    int32_t verdict;  // RecordVerdict
};

struct RecordQuantity {
    int32_t option;
    char name[RECORD_TEXT_SIZE];
    bool celsius;  // the unit: degrees C, else V
    double limitFraction;
    double limitFixed;
    char traceability[RECORD_TEXT_SIZE];
    int32_t verdict;
    int32_t pointCount;
    RecordPoint points[RECORD_POINT_LIMIT];
};

struct VerificationRecord {
    int32_t kind;  // RecordKind
    char asset[RECORD_TEXT_SIZE];
    bool hasTechnician;
    char technician[RECORD_TEXT_SIZE];
    char date[UTC_TEXT_SIZE];
    char finished[UTC_TEXT_SIZE];
    char toolVersion[RECORD_VERSION_SIZE];
    double driverVersion;
    bool ethernet;
    char address[RECORD_TEXT_SIZE];
    double editionFlag;
    bool apex;
    ConstantsTable table;
    char tableCrc32[9];
    bool traceable;
    bool allowOverdue;
    RecordStandard meter;
    RecordStandard thermometer;
    double temperatureStart;
    double temperatureEnd;
    bool guarded;  // the decision rule: guarded, else simple
    char ruleStatement[RECORD_TEXT_SIZE];
    int32_t exclusionCount;
    char exclusions[RECORD_EXCLUSION_LIMIT][RECORD_TEXT_SIZE];
    int32_t quantityCount;
    RecordQuantity quantities[RECORD_QUANTITY_LIMIT];
    int32_t verdict;
};

// Reads a record's whole text. Returns 0 with *record filled, or -1 with
// problem naming the field that is wrong and how; *record is then
// undefined. Beyond the schema it refuses what verify never writes and a
// hand edit leaves: a table whose checksum is not its own, an edition that
// is not its flag's, a verdict the decision rule does not give, an
// overdue flag that its dates contradict.
int ParseRecord(const char *text, size_t length, VerificationRecord *record, char problem[PROBLEM_TEXT_SIZE]);

// Reads and checks the record at path (a regular file of at most
// RECORD_FILE_LIMIT bytes). Returns 0, or -1 after saying on standard
// error what is wrong with it.
int LoadRecord(const char *path, VerificationRecord *record);

const char *RecordKindName(int32_t kind);  // "as found", "as left", "verification"
const char *RecordVerdictName(int32_t verdict);  // "pass" ... "fail"

// The decision rule's verdict for an error at a point.
int32_t RecordDecideVerdict(bool guarded, double error, double limit, double uncertainty);

// The days since 1970-01-01 of a "YYYY-MM-DD..." text (its first 10 bytes).
int64_t RecordDayNumber(const char *text);
// The seconds since 1970-01-01T00:00:00Z of a valid UTC time text.
int64_t RecordUtcSeconds(const char *text);
// "YYYY-MM-DD" of a day number; -1 outside the years 0 to 9999.
int RecordFormatDay(int64_t day, char text[RECORD_DAY_SIZE]);

#endif
