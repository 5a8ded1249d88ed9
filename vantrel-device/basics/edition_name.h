#ifndef VANTREL_DEVICE_BASICS_EDITION_NAME_H
#define VANTREL_DEVICE_BASICS_EDITION_NAME_H

// The name of the device an edition flag stands for, by the program's
// edition rule (IsApexEdition): "Vantrel Apex" or "Vantrel".
const char *EditionName(double edition);

// Both names, the Vantrel's first, as a record's edition may hold them.
enum { EDITION_NAME_COUNT = 2 };
extern const char *const EDITION_NAMES[EDITION_NAME_COUNT];

#endif
