// The DCC's measurementResults: as found and as left, each quantity's
// figures as D-SI lists with its conformity, the conditions, the
// standards, the method and the exclusions of each record.
#ifndef VANTREL_DEVICE_REPORTS_DCC_RESULTS_H
#define VANTREL_DEVICE_REPORTS_DCC_RESULTS_H

#include "vantrel-device/reports/certificate_model.h"
#include "vantrel-device/reports/xml_writer.h"

void DccMeasurementResults(XmlWriter *xml, const Certificate *c);

#endif
