// The certificate as PTB's Digital Calibration Certificate, DCC 3.1.2 with
// D-SI 2.1.0 (doc/certificate.md has which element holds which fact): the
// same facts as the page, from the certificate's model and its records,
// every figure with the digits the records hold, and the page itself
// carried as the DCC's document.
#ifndef VANTREL_DEVICE_REPORTS_DCC_DOCUMENT_H
#define VANTREL_DEVICE_REPORTS_DCC_DOCUMENT_H

#include <stddef.h>

#include "vantrel-device/basics/problem.h"
#include "vantrel-device/reports/certificate_model.h"

// What a DCC states where the lab file names no country: ISO 3166-1's
// user-assigned code that stands for an unknown country ("ZZ"), which
// coreData must hold.
extern const char *const DCC_COUNTRY_NOT_STATED;

// Writes the DCC of c into text (size bytes), with page (pageLength bytes,
// the file pageName) as its document. -1 with problem saying why when a
// text or figure cannot be written as the schema demands (nothing is then
// to be written), or when it does not fit.
int FormatCertificateDcc(const Certificate *c, const char *page, size_t pageLength, const char *pageName, char *text,
                         size_t size, size_t *length, char problem[PROBLEM_TEXT_SIZE]);

#endif
