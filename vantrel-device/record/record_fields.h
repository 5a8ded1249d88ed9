// The record reader's fields: where in a record a check stands, for the
// message ("quantities[2].points[0].error: not a number"), and the readers
// of one field each, which say what is wrong by that path. Only the
// reader's own files (record_read*.cpp) include it.
#ifndef VANTREL_DEVICE_RECORD_RECORD_FIELDS_H
#define VANTREL_DEVICE_RECORD_RECORD_FIELDS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include <nlohmann/json.hpp>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/record/decision.h"

using Json = nlohmann::json;

enum { RECORD_PATH_SIZE = 96 };

struct RecordChecker {
    char path[RECORD_PATH_SIZE];
    char *problem;  // PROBLEM_TEXT_SIZE bytes
};

// Says "PATH: reason" into the checker's problem; returns -1.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
int Refuse(RecordChecker *checker, const char *format, ...);

// Enters a field (or an item of a list) at the current path; Leave
// restores the path Enter returned.
size_t Enter(RecordChecker *checker, const char *key);
size_t EnterItem(RecordChecker *checker, size_t index);
void Leave(RecordChecker *checker, size_t length);

// An object holding exactly the keys listed, no other.
int CheckObject(RecordChecker *checker, const Json &value, const char *const *keys, size_t keyCount);

// A field CheckObject has seen to.
const Json &Field(const Json &object, const char *key);

enum Bound { BOUND_ANY, BOUND_AT_LEAST_ZERO, BOUND_ABOVE_ZERO, BOUND_FRACTION };

// A finite number; one within its bound (a fraction: 0 to 1); one that may
// be null (0, and *present false, for null); a whole number from low to
// high.
int ReadNumber(RecordChecker *checker, const Json &object, const char *key, double *value);
int ReadBoundedNumber(RecordChecker *checker, const Json &object, const char *key, Bound bound, double *value);
int ReadOptionalNumber(RecordChecker *checker, const Json &object, const char *key, Bound bound, bool *present,
                       double *value);
int ReadInteger(RecordChecker *checker, const Json &object, const char *key, int64_t low, int64_t high,
                int64_t *value);
int ReadBool(RecordChecker *checker, const Json &object, const char *key, bool *value);

// A text of 1 to limit characters; the tool's free text; one of names.
int CheckString(RecordChecker *checker, const Json &field, size_t limit, const std::string **text);
int ReadTextField(RecordChecker *checker, const Json &field, char out[FREE_TEXT_SIZE]);
int ReadText(RecordChecker *checker, const Json &object, const char *key, char out[FREE_TEXT_SIZE]);
int ReadChoice(RecordChecker *checker, const Json &object, const char *key, const char *const *names, size_t count,
               int32_t *choice);

// A UTC time and a day of the calendar; a verdict's name.
int ReadUtc(RecordChecker *checker, const Json &object, const char *key, char out[UTC_TEXT_SIZE]);
int ReadDay(RecordChecker *checker, const Json &object, const char *key, char out[DAY_TEXT_SIZE]);
int ReadVerdict(RecordChecker *checker, const Json &object, Verdict *verdict);

// Two figures the same within rounding: what the reader allows between a
// figure recorded and the same figure worked out again. Never for a figure
// that is not finite: a sum that overflows follows from nothing.
bool Near(double a, double b);

// The text as JSON into *root, refused when it is not JSON or when an
// object holds a key twice (which JSON readers settle apart: the first or
// the last wins), by the object's path and the key.
int ParseUniqueKeys(RecordChecker *checker, const char *text, size_t length, Json *root);

#endif
