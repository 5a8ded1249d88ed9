/*
 * Picks the name by indexing the table, so the Vantrel must stay first.
 */
#include "vantrel-device/basics/edition_name.h"

#include "calibration/cal_option.h"

const char *const EDITION_NAMES[EDITION_NAME_COUNT] = {"Vantrel", "Vantrel Apex"};

const char *EditionName(double edition) { return EDITION_NAMES[IsApexEdition(edition) ? 1 : 0]; }
