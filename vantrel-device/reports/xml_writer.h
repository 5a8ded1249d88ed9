// An XML document written into a caller's fixed buffer, element by
// element, each on its own line and indented by its depth: for the DCC.
// Texts are escaped as the pages escape theirs; a text that XML 1.0 cannot
// carry at all (U+FFFE, U+FFFF: a free text may hold them) refuses the
// document, so that nothing the schema would refuse is ever written.
#ifndef VANTREL_DEVICE_REPORTS_XML_WRITER_H
#define VANTREL_DEVICE_REPORTS_XML_WRITER_H

#include <stddef.h>
#include <stdint.h>

#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/reports/report_text.h"

struct XmlWriter {
    ReportText out;
    int32_t depth;
    bool refused;                    // a text or a figure the document cannot hold
    char refusal[FREE_TEXT_SIZE + 128];  // why, once: the first refusal stays
};

// Starts the document with its XML declaration (UTF-8).
void XmlStart(XmlWriter *xml, char *buffer, size_t size);

// "<name attributes>" on a line of its own, and what follows one deeper.
// attributes are the writer's own fixed words ("" for none).
void XmlOpen(XmlWriter *xml, const char *name, const char *attributes);
void XmlClose(XmlWriter *xml, const char *name);

// <name>text</name> on one line, text escaped.
void XmlElement(XmlWriter *xml, const char *name, const char *text);

// <name>words</name>: the writer's own words or numbers, not escaped.
void XmlWords(XmlWriter *xml, const char *name, const char *words);

// Raw text, as it is, inside the current element (a long base64 text).
void XmlRaw(XmlWriter *xml, const char *text, size_t length);

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
// Refuses the document, saying why (the first reason stays).
void XmlRefuse(XmlWriter *xml, const char *format, ...);

// -1 when the document was refused or did not fit; its length otherwise.
int XmlFinish(XmlWriter *xml, size_t *length);

#endif
