// What a certificate says of the standards a verification read over SCPI
// (records of format 3): their identity in the standards paragraph, where
// the readings came from in the method, and how they enter U. Nothing of
// it appears for records whose readings were all typed.
#ifndef VANTREL_DEVICE_REPORTS_CERTIFICATE_INSTRUMENTS_H
#define VANTREL_DEVICE_REPORTS_CERTIFICATE_INSTRUMENTS_H

#include "vantrel-device/record/record_model.h"
#include "vantrel-device/reports/certificate_model.h"
#include "vantrel-device/reports/report_text.h"

// Both read the same way: not over SCPI, or by the same instrument alike.
bool SameInstrument(const RecordStandard *a, const RecordStandard *b);

// " Read over SCPI: MAKER MODEL, serial S, firmware F; DC volts on its 10 V
// range at a resolution of 0.000001 V, each reference the mean of 10
// readings taken 100 ms after the voltage was set." Nothing when typed.
void InstrumentSentence(ReportText *out, const RecordStandard *standard);

// The method's paragraphs on the readings' origin and their part of U,
// when a record read a standard over SCPI.
void ReadingsOrigin(ReportText *out, const Certificate *c);

#endif
