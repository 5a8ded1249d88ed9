/*
 * Turns an edition flag into a yes or no, which then indexes the names.
 */
#include "device_facts/device_facts.h"

const char *const EDITION_NAMES[EDITION_NAME_COUNT] = {"Vantrel", "Vantrel Apex"};

bool IsApexEdition(double edition) { return !(edition == EDITION_STANDARD); }

const char *EditionName(double edition) { return EDITION_NAMES[IsApexEdition(edition) ? 1 : 0]; }
