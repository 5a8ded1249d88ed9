#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_OPTIONS_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_OPTIONS_H

#include "instruments/bench_instruments.h"
#include "instruments/instrument.h"
#include "vantrel-device/record/decision.h"
#include "vantrel-device/record/record_model.h"

// What verify is asked for (the table of verbs takes its options).
struct VerifyOptions {
    bool kindGiven;         // --as-found or --as-left was given
    RecordKind kind;        // RECORD_VERIFICATION without either
    const char *record;     // null: no record
    const char *asset;      // null when not given
    const char *technician; // --by; null when not given
    const char *standards;  // null: no standards file
    const char *serial;     // the item's serial number; null when not given
    const char *received;   // the day the item was received, YYYY-MM-DD; null when not given
    const char *condition;  // the item's condition ("as received: no damage"); null when not given
    bool allowOverdue;
    DecisionRule rule;
    // --meter and --thermometer, by the bench's kind: the reference read
    // over SCPI in place of a typed reading; the addresses were checked on
    // the command line.
    bool hasInstrument[BENCH_KIND_COUNT];
    InstrumentAddress instrument[BENCH_KIND_COUNT];
};

#endif
