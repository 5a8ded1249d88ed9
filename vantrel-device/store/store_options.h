#ifndef VANTREL_DEVICE_STORE_STORE_OPTIONS_H
#define VANTREL_DEVICE_STORE_STORE_OPTIONS_H

#include <stdint.h>

enum DueFormat { DUE_TEXT, DUE_CSV, DUE_JSON };

// What the store's verbs are asked for; unset texts are null.
struct StoreOptions {
    const char *address;  // --store; null: VANTREL_STORE
    const char *asset;    // --asset: store list, history, certificate, status
    const char *serial;   // store list --serial
    const char *dueBy;    // store list --due-by DAY
    const char *on;       // status --on DAY, certificate --on DAY
    const char *model;    // intervals --model
    bool hasWithin;       // due --within DAYS
    int32_t withinDays;
    DueFormat format;     // due --csv, --json
};

#endif
