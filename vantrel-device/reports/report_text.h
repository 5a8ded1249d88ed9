#ifndef VANTREL_DEVICE_REPORTS_REPORT_TEXT_H
#define VANTREL_DEVICE_REPORTS_REPORT_TEXT_H

#include <stddef.h>

// An append-only text in a caller's fixed buffer, for the pages that
// certificate and history write. Once a text does not fit, the buffer
// stays as it was and full is set: the caller refuses to write it.
struct ReportText {
    char *data;
    size_t size;
    size_t used;
    bool full;
};

void ReportStart(ReportText *text, char *buffer, size_t size);

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void ReportPrint(ReportText *text, const char *format, ...);

// text with & < > " ' written as HTML character references, so that no
// record or lab file can add markup to a page.
void ReportHtml(ReportText *text, const char *plain);

// plain as the inside of a CSS string: quotes, backslashes and "<" escaped,
// so that it can neither end the string nor the style element.
void ReportCssString(ReportText *text, const char *plain);

// The style of a page's body, tables and plots, for print and screen;
// the caller adds its @page rule and closes the style element.
void ReportBodyStyle(ReportText *text);

enum { REPORT_NUMBER_SIZE = 48 };


// value rounded to decimals, "-0" written as "0", in the C locale.
void FormatFixed(double value, int decimals, char text[REPORT_NUMBER_SIZE]);

#endif
