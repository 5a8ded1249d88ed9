/*
 * Builds the XML pieces that a DCC repeats, on top of an XmlWriter: texts, statements, quantities
 * and D-SI figures. Numbers pass through AppendFigure, which checks a figure against what D-SI can
 * state and adds its digits to a list; free texts are formatted by Compose into one shared buffer
 * and then written as a dcc:content. What cannot be written is handed to XmlRefuse while the
 * element is still opened and closed, so callers need no error path of their own. Because the
 * buffer is shared, a formatted text must be written before the next is made, and two threads
 * cannot write at once.
 */
#include "vantrel-device/reports/dcc_elements.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/number_text.h"

const char *const DSI_VOLT = "\\volt";
const char *const DSI_MILLIVOLT = "\\milli\\volt";
const char *const DSI_DEGREE_CELSIUS = "\\degreecelsius";
const char *const DSI_PERCENT = "\\percent";
const char *const DSI_ONE = "\\one";
const char *const DSI_SECOND = "\\second";

namespace {

// A formatted text, refused (never cut) when it does not fit.
bool Compose(XmlWriter *xml, char *text, size_t size, const char *format, va_list arguments) {
    // vsnprintf returns the length the whole text needs, without its terminator, so a result equal
    // to size is already one byte too long.
    int written = vsnprintf(text, size, format, arguments);
    if (written < 0 || (size_t)written >= size) {
        XmlRefuse(xml, "a text of the DCC does not fit in %d bytes", (int)size);
        return false;
    }
    return true;
}

// Room for a sentence of several free texts, or the list of a whole adjustment.
char composed[64 * 1024];

// The figures D-SI takes: finite numbers; an uncertainty not below 0, a
// coverage factor of at least 1, a probability of 0 to 1 (their patterns
// have no minus sign, and no exponent for the last two).
enum FigureKind { FIGURE_VALUE, FIGURE_UNCERTAINTY, FIGURE_COVERAGE_FACTOR, FIGURE_PROBABILITY };

void AppendFigure(XmlWriter *xml, double value, int32_t shift, FigureKind kind, char *list, size_t size) {
    const char *const names[] = {"value", "uncertainty", "coverage factor", "coverage probability"};
    // NaN and the infinities fail isfinite first. The bounds then differ by kind: -0.002 passes as
    // a value but is refused as an uncertainty, and a coverage factor of 0.9 is refused though it
    // is positive.
    bool fits = isfinite(value) && (kind == FIGURE_VALUE || value >= 0.0) &&
                (kind != FIGURE_COVERAGE_FACTOR || value >= 1.0) && (kind != FIGURE_PROBABILITY || value <= 1.0);
    if (!fits) {
        XmlRefuse(xml, "a %s of %.17g, which D-SI cannot state", names[kind], value);
        return;
    }
    char text[NUMBER_TEXT_SIZE];
    FormatShortestNumber(value == 0.0 ? 0.0 : value, shift, text);  // no "-0" for a U
    // The terminator marks where the next figure goes, so the caller must start with an empty
    // string; a figure that follows another gets a space before it.
    size_t used = strlen(list);
    snprintf(list + used, size - used, "%s%s", used > 0 ? " " : "", text);
}

enum { FIGURE_LIST_SIZE = 64 * NUMBER_TEXT_SIZE };

void FigureList(XmlWriter *xml, const char *name, const double *values, int32_t count, int32_t shift, FigureKind kind) {
    char list[FIGURE_LIST_SIZE] = "";
    // AppendFigure would cut a figure at the end of a full list without saying so, hence this
    // check before the first one. Each figure is reckoned at NUMBER_TEXT_SIZE plus its space: 64
    // figures come to 64 * (NUMBER_TEXT_SIZE + 1), past the list's 64 * NUMBER_TEXT_SIZE, so 64 or
    // more are refused.
    if (count * (NUMBER_TEXT_SIZE + 1) >= (int32_t)sizeof list) {
        XmlRefuse(xml, "a list of %d figures, more than a DCC list here holds", (int)count);
        return;
    }
    for (int32_t i = 0; i < count; i++)
        AppendFigure(xml, values[i], shift, kind, list, sizeof list);
    XmlWords(xml, name, list);
}

}  // namespace

const char *DccConformity(Verdict verdict) {
    // Indexed by the verdict, so the words must keep the order of the Verdict values; a verdict
    // added without its word would leave a null here. A value outside the range reads "fail",
    // never a pass.
    static const char *const words[VERDICT_COUNT] = {"pass", "conditionalPass", "conditionalFail", "fail"};
    return verdict >= VERDICT_PASS && verdict < VERDICT_COUNT ? words[verdict] : "fail";
}

void DccText(XmlWriter *xml, const char *element, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    bool fits = Compose(xml, composed, sizeof composed, format, arguments);
    va_end(arguments);
    XmlOpen(xml, element, "");
    XmlElement(xml, "dcc:content", fits ? composed : "");
    XmlClose(xml, element);
}

// Only the content is formatted; name is written as it stands, so a percent sign in it does no
// harm. It must not point into the shared buffer, which already holds the content when name is
// written.
void DccRich(XmlWriter *xml, const char *element, const char *name, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    bool fits = Compose(xml, composed, sizeof composed, format, arguments);
    va_end(arguments);
    XmlOpen(xml, element, "");
    if (name != nullptr) {
        XmlOpen(xml, "dcc:name", "");
        XmlElement(xml, "dcc:content", name);
        XmlClose(xml, "dcc:name");
    }
    XmlElement(xml, "dcc:content", fits ? composed : "");
    XmlClose(xml, element);
}

void DccDay(XmlWriter *xml, const char *element, const char *day) {
    // Only the four digits of the year are compared: "0000-03-01" is refused, "0001-01-01" goes
    // through.
    if (strncmp(day, "0000", 4) == 0)
        XmlRefuse(xml, "the day %.10s lies in the year 0, which an xs:date cannot state", day);
    XmlElement(xml, element, day);
}

void DsiNumber(XmlWriter *xml, const char *name, double value, int32_t shift) {
    char text[FIGURE_LIST_SIZE] = "";
    // A single number is written as a list of one, so it gets the same check and the same digits
    // as the figures of a list.
    AppendFigure(xml, value, shift, FIGURE_VALUE, text, sizeof text);
    XmlWords(xml, name, text);
}

void DsiReal(XmlWriter *xml, double value, int32_t shift, const char *unit) {
    XmlOpen(xml, "si:real", "");
    DsiNumber(xml, "si:value", value, shift);
    XmlWords(xml, "si:unit", unit);
    XmlClose(xml, "si:real");
}

// With uncertainties null the expanded uncertainty is left out and coverageFactors is not read;
// otherwise both must hold count entries.
void DsiList(XmlWriter *xml, const double *values, int32_t count, int32_t shift, const char *unit,
             const double *uncertainties, const double *coverageFactors, double coverageProbability) {
    XmlOpen(xml, "si:realListXMLList", "");
    FigureList(xml, "si:valueXMLList", values, count, shift, FIGURE_VALUE);
    XmlWords(xml, "si:unitXMLList", unit);  // one unit for every value
    if (uncertainties != nullptr) {
        double probabilities[64];
        // The one probability is repeated for each point, to match the other lists in length. The
        // bound keeps a large count inside the array; FigureList refuses such a count before it
        // reads any value, so the unfilled rest is never used.
        for (int32_t i = 0; i < count && i < 64; i++)
            probabilities[i] = coverageProbability;
        XmlOpen(xml, "si:expandedUncXMLList", "");
        // U is in the unit of the values and takes their shift: 0.0004 V with shift 3 reads 0.4
        // beside errors in millivolts. Factors and probabilities are plain ratios and stay
        // unshifted.
        FigureList(xml, "si:uncertaintyXMLList", uncertainties, count, shift, FIGURE_UNCERTAINTY);
        FigureList(xml, "si:coverageFactorXMLList", coverageFactors, count, 0, FIGURE_COVERAGE_FACTOR);
        FigureList(xml, "si:coverageProbabilityXMLList", probabilities, count, 0, FIGURE_PROBABILITY);
        XmlClose(xml, "si:expandedUncXMLList");
    }
    XmlClose(xml, "si:realListXMLList");
}

void DccOpen(XmlWriter *xml, const char *element, const char *refType) {
    char attributes[96];
    // The attribute is put together here without escaping, so refType must be a plain name; up to
    // 85 characters fit with the quotes and the terminator.
    snprintf(attributes, sizeof attributes, "refType=\"%s\"", refType);
    XmlOpen(xml, element, attributes);
}

void DccIdentification(XmlWriter *xml, const char *issuer, const char *value, const char *name) {
    XmlOpen(xml, "dcc:identification", "");
    XmlWords(xml, "dcc:issuer", issuer);
    XmlElement(xml, "dcc:value", value);
    DccText(xml, "dcc:name", "%s", name);
    XmlClose(xml, "dcc:identification");
}

void DccListQuantity(XmlWriter *xml, const char *refType, const char *name, const double *values, int32_t count,
                     int32_t shift, const char *unit) {
    DccOpen(xml, "dcc:quantity", refType);
    DccText(xml, "dcc:name", "%s", name);
    DsiList(xml, values, count, shift, unit, nullptr, nullptr, 0.0);
    XmlClose(xml, "dcc:quantity");
}

void DccNoQuantity(XmlWriter *xml, const char *refType, const char *name, const char *why) {
    DccOpen(xml, "dcc:quantity", refType);
    DccText(xml, "dcc:name", "%s", name);
    DccRich(xml, "dcc:noQuantity", nullptr, "%s", why);
    XmlClose(xml, "dcc:quantity");
}

// Zeroing leaves the texts null, which means not said, but for the two flags 0 means false. They
// are set to -1, or each statement would declare itself not traceable and not valid.
DccStatementFacts DccFacts(const char *refType) {
    DccStatementFacts facts;
    memset(&facts, 0, sizeof facts);
    facts.refType = refType;
    facts.traceable = -1;
    facts.valid = -1;
    return facts;
}

namespace {

void Statement(XmlWriter *xml, const char *element, const DccStatementFacts *facts, const char *format,
               va_list arguments) {
    bool fits = Compose(xml, composed, sizeof composed, format, arguments);
    DccOpen(xml, element, facts->refType);
    // In the order of the schema's sequence.
    if (facts->convention != nullptr)
        XmlElement(xml, "dcc:convention", facts->convention);
    if (facts->traceable >= 0)
        XmlWords(xml, "dcc:traceable", facts->traceable != 0 ? "true" : "false");
    if (facts->norm != nullptr)
        XmlElement(xml, "dcc:norm", facts->norm);
    XmlOpen(xml, "dcc:declaration", "");
    if (facts->declarationName != nullptr) {
        XmlOpen(xml, "dcc:name", "");  // not DccText: the declaration waits in its buffer
        XmlElement(xml, "dcc:content", facts->declarationName);
        XmlClose(xml, "dcc:name");
    }
    XmlElement(xml, "dcc:content", fits ? composed : "");
    XmlClose(xml, "dcc:declaration");
    if (facts->valid >= 0)
        XmlWords(xml, "dcc:valid", facts->valid != 0 ? "true" : "false");
    if (facts->date != nullptr)
        DccDay(xml, "dcc:date", facts->date);
    if (facts->period != nullptr)
        XmlWords(xml, "dcc:period", facts->period);
    if (facts->conformity != nullptr)
        XmlWords(xml, "dcc:conformity", facts->conformity);
    if (facts->conformityList != nullptr)
        XmlWords(xml, "dcc:conformityXMLList", facts->conformityList);
    XmlClose(xml, element);
}

}  // namespace

void DccStatement(XmlWriter *xml, const char *element, const DccStatementFacts *facts, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Statement(xml, element, facts, format, arguments);
    va_end(arguments);
}

// Variadic arguments cannot be handed on to another variadic function, so this and DccStatement
// each start their own list and pass it to Statement.
void DccNote(XmlWriter *xml, const char *element, const char *refType, const char *name, const char *format, ...) {
    DccStatementFacts facts = DccFacts(refType);
    facts.declarationName = name;
    va_list arguments;
    va_start(arguments, format);
    Statement(xml, element, &facts, format, arguments);
    va_end(arguments);
}
