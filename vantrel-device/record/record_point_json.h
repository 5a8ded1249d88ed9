// The record's one point writer, for whoever copies a record's points as
// JSON (the certificate's JSON copy) beside record_write, which writes
// them into the record. Only files that link the JSON library include it.
#ifndef VANTREL_DEVICE_RECORD_RECORD_POINT_JSON_H
#define VANTREL_DEVICE_RECORD_RECORD_POINT_JSON_H

#include <stdint.h>

#include <nlohmann/json.hpp>

#include "vantrel-device/record/record_model.h"

// The point as a record of that format holds it, its keys in the
// description's order (its budget too, from format 2).
nlohmann::ordered_json RecordPointJson(const RecordPoint *point, int32_t format);

#endif
