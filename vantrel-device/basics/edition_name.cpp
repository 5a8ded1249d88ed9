/*
 * Returns a string literal, which the caller must not free.
 */
#include "vantrel-device/basics/edition_name.h"

#include "calibration/cal_option.h"

const char *EditionName(double edition) { return IsApexEdition(edition) ? "Vantrel Apex" : "Vantrel"; }
