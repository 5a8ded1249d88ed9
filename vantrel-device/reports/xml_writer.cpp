#include "vantrel-device/reports/xml_writer.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/problem.h"

namespace {

void Indent(XmlWriter *xml) { ReportPrint(&xml->out, "%*s", (int)(2 * xml->depth), ""); }

// U+FFFE and U+FFFF, which no XML 1.0 document holds, not even as a
// character reference. The free-text rule has already kept out every
// other character that XML lacks (C0 but tab and line ends, surrogates).
bool HoldsNonXmlCharacter(const char *text) {
    for (const char *c = text; *c != '\0'; c++) {
        if ((unsigned char)c[0] == 0xEF && (unsigned char)c[1] == 0xBF &&
            ((unsigned char)c[2] == 0xBE || (unsigned char)c[2] == 0xBF))
            return true;
    }
    return false;
}

void Escaped(XmlWriter *xml, const char *text) {
    if (HoldsNonXmlCharacter(text)) {
        char shown[FREE_TEXT_SIZE];
        ShowValue(text, strlen(text), 80, shown);
        XmlRefuse(xml, "the text '%s' holds U+FFFE or U+FFFF, which XML cannot carry", shown);
        return;
    }
    // The page's escaper: & < > " ' are all XML's own references too.
    ReportHtml(&xml->out, text);
}

}  // namespace

void XmlStart(XmlWriter *xml, char *buffer, size_t size) {
    memset(xml, 0, sizeof *xml);
    ReportStart(&xml->out, buffer, size);
    ReportPrint(&xml->out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

void XmlOpen(XmlWriter *xml, const char *name, const char *attributes) {
    Indent(xml);
    ReportPrint(&xml->out, "<%s%s%s>\n", name, attributes[0] != '\0' ? " " : "", attributes);
    xml->depth++;
}

void XmlClose(XmlWriter *xml, const char *name) {
    xml->depth--;
    Indent(xml);
    ReportPrint(&xml->out, "</%s>\n", name);
}

void XmlElement(XmlWriter *xml, const char *name, const char *text) {
    Indent(xml);
    ReportPrint(&xml->out, "<%s>", name);
    Escaped(xml, text);
    ReportPrint(&xml->out, "</%s>\n", name);
}

void XmlWords(XmlWriter *xml, const char *name, const char *words) {
    Indent(xml);
    ReportPrint(&xml->out, "<%s>%s</%s>\n", name, words, name);
}

void XmlRaw(XmlWriter *xml, const char *text, size_t length) {
    // In pieces: a page's base64 is megabytes, a print's piece is small.
    for (size_t at = 0; at < length; at += 4096) {
        size_t piece = length - at < 4096 ? length - at : 4096;
        ReportPrint(&xml->out, "%.*s", (int)piece, text + at);
    }
}

void XmlRefuse(XmlWriter *xml, const char *format, ...) {
    if (xml->refused)
        return;
    xml->refused = true;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(xml->refusal, sizeof xml->refusal, format, arguments);
    va_end(arguments);
}

int XmlFinish(XmlWriter *xml, size_t *length) {
    *length = xml->out.used;
    return xml->refused || xml->out.full ? -1 : 0;
}
