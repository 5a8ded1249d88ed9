/*
 * Builds a page piece by piece in a fixed buffer and formats the numbers shown in it. ReportStart
 * must come first; the escaping and style functions then append through ReportPrint, which alone
 * moves used and keeps the text terminated. Callers need not check each append: full stays set
 * after the first piece that does not fit, so one look at the end is enough.
 */
#include "vantrel-device/reports/report_text.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

void ReportStart(ReportText *text, char *buffer, size_t size) {
    text->data = buffer;
    text->size = size;
    text->used = 0;
    // A buffer of size 0 has no room even for a terminator, so it starts full and is never written
    // to.
    text->full = size == 0;
    if (size > 0)
        buffer[0] = '\0';
}

void ReportPrint(ReportText *text, const char *format, ...) {
    if (text->full)
        return;
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(text->data + text->used, text->size - text->used, format, arguments);
    va_end(arguments);
    // The terminator needs a byte as well: with size 10 and used 6, "abc" fits and "abcd" does
    // not.
    if (written < 0 || (size_t)written >= text->size - text->used) {
        // vsnprintf has already written the part that fitted; ending the text at used drops it, so
        // no half piece remains.
        text->data[text->used] = '\0';
        text->full = true;
        return;
    }
    text->used += (size_t)written;
}

void ReportHtml(ReportText *text, const char *plain) {
    for (const char *c = plain; *c != '\0'; c++) {
        switch (*c) {
        case '&': ReportPrint(text, "&amp;"); break;
        case '<': ReportPrint(text, "&lt;"); break;
        case '>': ReportPrint(text, "&gt;"); break;
        case '"': ReportPrint(text, "&quot;"); break;
        case '\'': ReportPrint(text, "&#39;"); break;
        default: ReportPrint(text, "%c", *c); break;
        }
    }
}

void ReportCssString(ReportText *text, const char *plain) {
    for (const char *c = plain; *c != '\0'; c++) {
        // The cast matters where char is signed: bytes of 0x80 and above would be negative and so
        // pass as control characters. The space after the hex digits ends the escape; without it,
        // a quote followed by "a" would read as \22a, another character.
        if (*c == '"' || *c == '\\' || *c == '<' || *c == '>' || *c == '&' || (unsigned char)*c < 0x20)
            ReportPrint(text, "\\%x ", (unsigned)(unsigned char)*c);
        else
            ReportPrint(text, "%c", *c);
    }
}

void ReportBodyStyle(ReportText *text) {
    // This text is a printf format, so each percent sign meant for the CSS is doubled.
    ReportPrint(text,
                "body { font: 9.5pt/1.35 sans-serif; color: #000; background: #fff; margin: 0; }\n"
                "h1 { font-size: 17pt; margin: 0 0 2pt; }\n"
                "h2 { font-size: 12pt; margin: 9pt 0 3pt; break-after: avoid; }\n"
                "h3 { font-size: 10pt; margin: 6pt 0 2pt; break-after: avoid; }\n"
                "p { margin: 0 0 4pt; }\n"
                "table { border-collapse: collapse; width: calc(100%% - 1pt); margin: 0 0 5pt; break-inside: avoid; }\n"
                "th, td { border: 0.6pt solid #000; padding: 1.5pt 4pt; text-align: left; vertical-align: top; }\n"
                "th { font-weight: bold; background: #eee; }\n"
                "td.n { text-align: right; white-space: nowrap; }\n"
                "td.code { white-space: nowrap; }\n"
                "table.facts th { width: 30%%; background: none; }\n"
                "figure { margin: 0 0 5pt; break-inside: avoid; }\n"
                "section.quantity { break-inside: avoid; }\n"
                "svg.plot { display: block; width: 100%%; max-width: 170mm; height: auto; break-inside: avoid; }\n"
                "section.page { break-before: page; }\n"
                ".end { margin-top: 10pt; font-weight: bold; }\n"
                "@media screen { body { max-width: 180mm; margin: 1em auto; padding: 0 1em; }\n"
                "  section.page { border-top: 1px dashed #888; margin-top: 2em; padding-top: 1em; } }\n");
}

void FormatFixed(double value, int decimals, char text[REPORT_NUMBER_SIZE]) {
    // Beyond what a reading can be (a hand-made record), in a form that fits.
    if (fabs(value) >= 1e15) {
        snprintf(text, REPORT_NUMBER_SIZE, "%.6g", value);
        return;
    }
    snprintf(text, REPORT_NUMBER_SIZE, "%.*f", decimals, value);
    // A negative value that rounds to zero is no negative result.
    bool zero = true;
    // Looks at the printed digits, not the value, since rounding decides: -0.004 at 2 decimals
    // prints "-0.00" and becomes "0.00", while -0.006 stays "-0.01".
    for (const char *c = text; *c != '\0'; c++)
        zero = zero && (*c == '-' || *c == '0' || *c == '.');
    // strlen(text) bytes from text + 1 include the terminator.
    if (zero && text[0] == '-')
        memmove(text, text + 1, strlen(text));
}
