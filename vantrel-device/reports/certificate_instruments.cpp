/*
 * Words how the reference values were obtained: read from an instrument over SCPI, or typed by the
 * technician. SameInstrument decides whether two records can share one description,
 * InstrumentSentence describes a standard's instrument, and ReadingsOrigin sums up the readings of
 * both records for the method section. A certificate with typed readings only gets no text from
 * here.
 */
#include "vantrel-device/reports/certificate_instruments.h"

#include <string.h>

#include "vantrel-device/basics/number_text.h"

namespace {

const char *const KIND_LABELS[2] = {"as found", "as left"};

// Accepts null, so a missing as-found record counts as not read over SCPI.
bool ReadOverScpi(const VerificationRecord *r) {
    return r != nullptr && (r->meter.hasInstrument || r->thermometer.hasInstrument);
}

// Where one record's references came from, in words.
void Origin(ReportText *out, const VerificationRecord *r) {
    // Only the address is taken here; the fields are read only when hasInstrument is set.
    const RecordInstrument *meter = &r->meter.instrument;
    if (r->meter.hasInstrument)
        ReportPrint(out, "the reference meter read over SCPI by vantrel-device, each reference the mean of %d readings",
                    (int)meter->readings);
    else
        ReportPrint(out, "the reference meter's readings typed by the technician");
    if (r->thermometer.hasInstrument)
        ReportPrint(out, ", the thermometer read over SCPI, the mean of %d readings",
                    (int)r->thermometer.instrument.readings);
    else
        ReportPrint(out, ", the thermometer's reading typed");
}

}  // namespace

// Settings such as range, resolution and settling time count as well as identity, so one meter
// used in two ways is described twice.
bool SameInstrument(const RecordStandard *a, const RecordStandard *b) {
    if (a->hasInstrument != b->hasInstrument)
        return false;
    // Both readings were typed here, so there is nothing further to compare and the instrument
    // fields are not looked at.
    if (!a->hasInstrument)
        return true;
    const RecordInstrument *x = &a->instrument, *y = &b->instrument;
    return strcmp(x->maker, y->maker) == 0 && strcmp(x->model, y->model) == 0 && strcmp(x->serial, y->serial) == 0 &&
           strcmp(x->firmware, y->firmware) == 0 && x->range == y->range && x->resolution == y->resolution &&
           x->readings == y->readings && x->settle == y->settle;
}

void InstrumentSentence(ReportText *out, const RecordStandard *standard) {
    if (!standard->hasInstrument)
        return;
    const RecordInstrument *instrument = &standard->instrument;
    ReportPrint(out, " Read over SCPI: ");
    ReportHtml(out, instrument->maker);
    ReportPrint(out, " ");
    ReportHtml(out, instrument->model);
    ReportPrint(out, ", serial <span class=\"code\">");
    ReportHtml(out, instrument->serial);
    ReportPrint(out, "</span>");
    if (instrument->firmware[0] != '\0') {
        ReportPrint(out, ", firmware ");
        ReportHtml(out, instrument->firmware);
    }
    // A range above zero marks an instrument with a voltage range to state; otherwise only the
    // number of readings is given. settle is in seconds: 0.5 is printed as 500 ms.
    if (instrument->range > 0.0)
        ReportPrint(out, "; DC volts on its %g V range at a resolution of %.*f V, each reference the mean of %d "
                         "readings taken %g ms after the voltage was set.",
                    instrument->range, (int)SignificantDecimals(instrument->resolution, 1), instrument->resolution,
                    (int)instrument->readings, instrument->settle * 1000.0);
    else
        ReportPrint(out, "; each reference the mean of %d readings.", (int)instrument->readings);
}

void ReadingsOrigin(ReportText *out, const Certificate *c) {
    if (!ReadOverScpi(c->asFound) && !ReadOverScpi(c->asLeft))
        return;
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    // An as-found record with typed readings beside an as-left one read over SCPI is not alike, so
    // both origins are stated, each under its own label.
    bool alike = c->asFound == nullptr || (SameInstrument(&c->asFound->meter, &c->asLeft->meter) &&
                                           SameInstrument(&c->asFound->thermometer, &c->asLeft->thermometer));
    for (int i = alike ? 1 : 0; i < 2; i++) {
        if (records[i] == nullptr)
            continue;
        const char *which = alike ? (c->asFound != nullptr ? "both records" : "the record") : KIND_LABELS[i];
        // The paragraph is opened by the first record visited. That record is never a skipped one:
        // the loop starts at 0 only when there is an as-found record.
        ReportPrint(out, "%sReadings (%s): ", i == (alike ? 1 : 0) ? "<p>" : " ", which);
        Origin(out, records[i]);
        ReportPrint(out, ".");
    }
    // One paragraph for both records, and how such a reference enters U.
    ReportPrint(out, " A reference read over SCPI enters U with its readings' spread as normal "
                     "(s/&#8730;n, Type A) and the instrument's resolution as rectangular, in place of the digits "
                     "typed; the reference standards below name each instrument.</p>\n");
}
