// Bytes as base64 (RFC 4648, with padding, on one line): how a DCC carries
// the certificate's page as its document (xs:base64Binary).
#ifndef VANTREL_DEVICE_REPORTS_BASE64_TEXT_H
#define VANTREL_DEVICE_REPORTS_BASE64_TEXT_H

#include <stddef.h>

#include "vantrel-device/reports/report_text.h"

// The length of length bytes in base64.
size_t Base64Length(size_t length);

// Appends data's base64 to out (full, as ReportPrint, when it does not fit).
void ReportBase64(ReportText *out, const char *data, size_t length);

#endif
