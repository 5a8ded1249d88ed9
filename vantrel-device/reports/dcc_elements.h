// The DCC's recurring elements (PTB's DCC 3.1.2 with D-SI 2.1.0), for the
// document's administrative part and its results alike: localised texts,
// rich contents, statements of metadata, and D-SI values and lists, each
// figure with the shortest digits that read back as the record's own.
#ifndef VANTREL_DEVICE_REPORTS_DCC_ELEMENTS_H
#define VANTREL_DEVICE_REPORTS_DCC_ELEMENTS_H

#include <stdint.h>

#include "vantrel-device/record/decision.h"
#include "vantrel-device/reports/xml_writer.h"

// D-SI's units as the results use them.
extern const char *const DSI_VOLT;            // "\volt"
extern const char *const DSI_MILLIVOLT;       // "\milli\volt"
extern const char *const DSI_DEGREE_CELSIUS;  // "\degreecelsius"
extern const char *const DSI_PERCENT;         // "\percent"
extern const char *const DSI_ONE;             // "\one": a ratio
extern const char *const DSI_SECOND;          // "\second"

// The DCC's word for a verdict, one for one: "pass", "conditionalPass",
// "conditionalFail", "fail".
const char *DccConformity(Verdict verdict);

#if defined(__GNUC__)
#define DCC_PRINTF(n, m) __attribute__((format(printf, n, m)))
#else
#define DCC_PRINTF(n, m)
#endif

// <element refType="refType"> (the writer's own name for what it holds),
// and what follows one deeper.
void DccOpen(XmlWriter *xml, const char *element, const char *refType);

// <element><dcc:content>text</dcc:content></element>: a dcc:textType.
DCC_PRINTF(3, 4) void DccText(XmlWriter *xml, const char *element, const char *format, ...);

// A dcc:richContentType: its name (none when null) and one content.
DCC_PRINTF(4, 5) void DccRich(XmlWriter *xml, const char *element, const char *name, const char *format, ...);

// <element>YYYY-MM-DD</element>, an xs:date of XSD 1.0, which has no year
// 0 (the tool's calendar has): a day of the year 0 refuses the document.
void DccDay(XmlWriter *xml, const char *element, const char *day);

// <name> written as a number of D-SI (si:decimalType): value times
// 10^shift, the point moved in the text (record/ volts as millivolts).
// Refuses the document for a number that is not finite.
void DsiNumber(XmlWriter *xml, const char *name, double value, int32_t shift);

// si:real: one value with its unit.
void DsiReal(XmlWriter *xml, double value, int32_t shift, const char *unit);

// si:realListXMLList of count values (times 10^shift) in one unit; with
// uncertainties (same shift) each point's expanded uncertainty with its
// coverage factor and the coverage probability.
void DsiList(XmlWriter *xml, const double *values, int32_t count, int32_t shift, const char *unit,
             const double *uncertainties, const double *coverageFactors, double coverageProbability);

// A dcc:identification: who issued the value (a word of the schema's
// issuerType: manufacturer, owner, calibrationLaboratory, ...), the value, its name.
void DccIdentification(XmlWriter *xml, const char *issuer, const char *value, const char *name);

// A dcc:quantity of a list of values, named, of the refType given.
void DccListQuantity(XmlWriter *xml, const char *refType, const char *name, const double *values, int32_t count,
                     int32_t shift, const char *unit);

// A dcc:quantity that states no value: why not (dcc:noQuantity).
void DccNoQuantity(XmlWriter *xml, const char *refType, const char *name, const char *why);

// What a dcc:statement or dcc:metaData (dcc:statementMetaDataType) says
// beside its declaration; an unset field is left out.
struct DccStatementFacts {
    const char *refType;          // the writer's own name for the statement
    int traceable;                // -1: not said; 0: false; 1: true
    const char *convention;       // null: none
    const char *norm;             // null: none
    const char *declarationName;  // null: none
    int valid;                    // -1: not said; 0: false; 1: true
    const char *date;             // "YYYY-MM-DD", or null
    const char *period;           // "P12M", or null
    const char *conformity;       // a DccConformity word, or null
    const char *conformityList;   // those words, space-separated, or null
};

DccStatementFacts DccFacts(const char *refType);

// The statement of facts with its declaration, made by format.
DCC_PRINTF(4, 5)
void DccStatement(XmlWriter *xml, const char *element, const DccStatementFacts *facts, const char *format, ...);

// A statement that is its declaration alone, named (none when null).
DCC_PRINTF(5, 6)
void DccNote(XmlWriter *xml, const char *element, const char *refType, const char *name, const char *format, ...);

#endif
