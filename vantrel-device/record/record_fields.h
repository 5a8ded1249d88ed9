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
#include "vantrel-device/record/record_description.h"
#include "vantrel-device/record/record_model.h"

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

// An object holding exactly the keys its description gives records of the
// format, no other; its fields are then read by their description.
int CheckObject(RecordChecker *checker, const Json &value, const RecordObject *object, int32_t format);

// A field CheckObject has seen to; whether it is null.
const Json &Field(const Json &object, const RecordField *field);
bool IsNull(const Json &object, const RecordField *field);

// A finite number within its description's bound and ceiling; one that
// may be null (0, and *present false, for null); a whole number from its
// description's low to high; true or false.
int ReadNumber(RecordChecker *checker, const Json &object, const RecordField *field, double *value);
int ReadOptionalNumber(RecordChecker *checker, const Json &object, const RecordField *field, bool *present,
                       double *value);
int ReadInteger(RecordChecker *checker, const Json &object, const RecordField *field, int64_t *value);
int ReadBool(RecordChecker *checker, const Json &object, const RecordField *field, bool *value);

// A text of 1 to limit characters; the tool's free text (one that may be
// null: "", and *present false); one of the description's names.
int CheckString(RecordChecker *checker, const Json &field, size_t limit, const std::string **text);
int ReadTextField(RecordChecker *checker, const Json &field, char out[FREE_TEXT_SIZE]);
int ReadText(RecordChecker *checker, const Json &object, const RecordField *field, char out[FREE_TEXT_SIZE]);
int ReadOptionalText(RecordChecker *checker, const Json &object, const RecordField *field, bool *present,
                     char out[FREE_TEXT_SIZE]);
int ReadChoice(RecordChecker *checker, const Json &object, const RecordField *field, int32_t *choice);

// Every field of the object that the model keeps (RecordField.keptAt), in
// the description's order for the format, read by its type into model, the
// object's struct; the code reads the others and checks the rules.
int ReadKeptFields(RecordChecker *checker, const Json &value, const RecordObject *object, int32_t format,
                   void *model);

// A field of an instrument's *IDN?: the tool's free text, and shorter
// than RECORD_IDENTITY_SIZE bytes.
int ReadIdentity(RecordChecker *checker, const Json &object, const RecordField *field, char out[RECORD_IDENTITY_SIZE]);

// A UTC time and a day of the calendar; a verdict's name.
int ReadUtc(RecordChecker *checker, const Json &object, const RecordField *field, char out[UTC_TEXT_SIZE]);
int ReadDay(RecordChecker *checker, const Json &object, const RecordField *field, char out[DAY_TEXT_SIZE]);
int ReadVerdict(RecordChecker *checker, const Json &object, const RecordField *field, Verdict *verdict);

// Two figures the same within rounding: what the reader allows between a
// figure recorded and the same figure worked out again. Never for a figure
// that is not finite: a sum that overflows follows from nothing.
bool Near(double a, double b);

// The text as JSON into *root, refused when it is not JSON or when an
// object holds a key twice (which JSON readers settle apart: the first or
// the last wins), by the object's path and the key.
int ParseUniqueKeys(RecordChecker *checker, const char *text, size_t length, Json *root);

#endif
