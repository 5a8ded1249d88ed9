#ifndef VANTREL_DEVICE_BASICS_EDITION_NAME_H
#define VANTREL_DEVICE_BASICS_EDITION_NAME_H

// The name of the device an edition flag stands for, by the program's
// edition rule (IsApexEdition): "Vantrel Apex" or "Vantrel".
const char *EditionName(double edition);

#endif
