#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_OPTIONS_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_OPTIONS_H

#include "vantrel-device/record/decision.h"

enum VerifyKind { VERIFY_PLAIN, VERIFY_AS_FOUND, VERIFY_AS_LEFT };

// verify [--as-found|--as-left] [--record FILE] [--force] [--asset ID]
//        [--by NAME] [--standards FILE] [--allow-overdue]
//        [--decision guarded|simple]
struct VerifyOptions {
    VerifyKind kind;
    const char *record;     // null: no record
    const char *asset;      // null when not given
    const char *technician; // --by; null when not given
    const char *standards;  // null: no standards file
    bool allowOverdue;
    DecisionRule rule;
};

#endif
