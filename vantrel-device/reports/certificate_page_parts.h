// What the certificate page's two files share: certificate_front_pages.cpp
// writes page 1 and the method page, certificate_page.cpp the style, the
// quantities' pages and the closing page, and the whole.
#ifndef VANTREL_DEVICE_REPORTS_CERTIFICATE_PAGE_PARTS_H
#define VANTREL_DEVICE_REPORTS_CERTIFICATE_PAGE_PARTS_H

#include "vantrel-device/reports/certificate_model.h"
#include "vantrel-device/reports/report_text.h"

void CertificateFirstPage(ReportText *out, const Certificate *c);
void CertificateMethodPage(ReportText *out, const Certificate *c);

// A fact's header cell and its value, escaped.
void CertificateFactCell(ReportText *out, const char *name, const char *value);

// "As found", "As left": the two records as a page names them.
extern const char *const CERTIFICATE_KIND_LABELS[2];

// An exclusion that names a quantity of the record ("0V to +5V: from
// 4.500 V ...") is stated on that quantity's page: the text after the name,
// that quantity in *quantity; null when it names none.
const char *QuantityOfExclusion(const VerificationRecord *r, const char *exclusion, const RecordQuantity **quantity);

#endif
