/*
 * Works out from a device's verification records how its errors drift, when a limit may be reached
 * and when the next verification is due, then states the result as console text and as an HTML
 * page. StudyHistory must run first: it pairs records into intervals, fits the drift of the
 * points, tests the reliability and sets the due date from these. PrintHistory and
 * FormatHistoryPage then read the filled History with the same entries, through shared helpers
 * that give both the same numbers and sentences. The History keeps pointers into the records and
 * indices into the entries, so both must stay unchanged while it is used. The array's order is
 * taken as time order, and both outputs need at least one entry.
 */
#include "vantrel-device/reports/history.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/reports/report_text.h"
#include "vantrel-device/reports/svg_plot.h"

namespace {

const double SECONDS_PER_DAY = 86400;
const double DAYS_PER_YEAR = 365.2425;
// 365.2425 days of 86400 s make 31556952 s, so 365 days count as 0.9993 of a year. Rates per year
// and the dates reckoned back from them must use this same year.
const double SECONDS_PER_YEAR = DAYS_PER_YEAR * SECONDS_PER_DAY;
const double LAST_DAY = 2932896.0;  // 9999-12-31
// The due date keeps this share of the time to the first limit date in hand.
const double LIMIT_MARGIN = 0.1;

// The point nearest to failing: the largest |error| / limit.
const RecordPoint *WorstPoint(const RecordQuantity *q) {
    // Reads the first point before any test of pointCount, so q needs at least one point. Between
    // equal ratios the earlier point stays, as the comparison is strict.
    const RecordPoint *worst = &q->points[0];
    for (int32_t i = 1; i < q->pointCount; i++) {
        // The ratio decides, not the error itself: an error of 0.1 against a limit of 0.2 (0.5) is
        // worse than 0.3 against 1 (0.3).
        if (fabs(q->points[i].error) / q->points[i].limit > fabs(worst->error) / worst->limit)
            worst = &q->points[i];
    }
    return worst;
}

// The point of q that tests what like tests, or null: a drift compares a
// test point with itself only, by its test value (a record of format 4
// states it, the reader matches an earlier one's), whatever the voltage a
// code gave it that day; the sensor's one point is one point whatever the
// room's temperature.
const RecordPoint *SamePoint(const RecordQuantity *q, const RecordPoint *like) {
    // Null is accepted so that a caller can pass what FindQuantity returns without a test of its
    // own, as PlotQuantity does.
    if (q == nullptr)
        return nullptr;
    // The sensor's point is matched by being the sole one, so a temperature quantity with another
    // number of points matches nothing.
    if (q->option == QUANTITY_TEMPERATURE)
        return q->pointCount == 1 ? &q->points[0] : nullptr;
    for (int32_t i = 0; i < q->pointCount; i++) {
        // The comparison is exact, with no tolerance: both sides must state the same test value. A
        // voltage point without a test value therefore matches nothing, and StudyQuantity finds no
        // drift for it.
        if (like->hasTestValue && q->points[i].hasTestValue && q->points[i].testValue == like->testValue)
            return &q->points[i];
    }
    return nullptr;
}

// What a point tests, as history shows it: its test value; the sensor's
// one point, and a point of an earlier format near no test value, at
// their own value.
double TestValueOf(const RecordPoint *p) { return p->hasTestValue ? p->testValue : p->nominal; }

// A point's standard uncertainty: its U over its own k (format 1 stated U
// as 2 u_c).
double StandardUncertainty(const VerificationRecord *r, const RecordPoint *p) {
    // A record without a budget, or with a coverage factor of 0, falls back to k = 2. U = 0.5 with
    // a k of 2.5 gives 0.2, and without a budget 0.25.
    double k = r->hasBudget && p->budget.coverageFactor > 0 ? p->budget.coverageFactor : 2.0;
    return p->uncertainty / k;
}

// Negative when to is dated before from, and 0 for equal times; FindIntervals relies on this to
// drop such pairs.
double Years(const VerificationRecord *from, const VerificationRecord *to) {
    return (double)(UtcSeconds(to->date) - UtcSeconds(from->date)) / SECONDS_PER_YEAR;
}

// The device as it was left: as left, or as found when no as left follows.
bool AsLeftOrFound(const VerificationRecord *r) { return r->kind == RECORD_AS_LEFT || r->kind == RECORD_AS_FOUND; }

// Judges the error alone, without its U, and an error equal to the limit passes. One failing point
// of one quantity puts the whole record out of tolerance, which is what the reliability test
// counts.
bool InTolerance(const VerificationRecord *r) {
    for (int32_t q = 0; q < r->quantityCount; q++) {
        for (int32_t i = 0; i < r->quantities[q].pointCount; i++) {
            const RecordPoint *p = &r->quantities[q].points[i];
            // Written as a negated <= so that an error or limit that is not a number counts as out
            // of tolerance; a plain > would let it pass.
            if (!(fabs(p->error) <= p->limit))
                return false;
        }
    }
    return true;
}

// "YYYY-MM-DD" of the day that holds the time seconds (since 1970).
void DayOf(double seconds, char text[DAY_TEXT_SIZE]) {
    // floor, not a cast, so that a time before 1970 falls on its own day: -1 s belongs to day -1,
    // where a cast would give day 0.
    double day = floor(seconds / SECONDS_PER_DAY);
    // The upper bound is tested on the double before the cast, because a very slow drift can give
    // a day too large for int64_t, and converting that is undefined.
    if (day > LAST_DAY || FormatDay((int64_t)day, text) != 0)
        snprintf(text, DAY_TEXT_SIZE, "%s", "after 9999");
}

// Each as left and the first as found after it; a record of kind
// verification changes nothing and ends no interval.
void FindIntervals(const HistoryEntry *entries, int32_t count, History *history) {
    // Walks the records once, with left as the index of the as-left record still waiting for its
    // as-found one, or -1. A later as left replaces a waiting one, so an interval starts at the
    // last adjustment before the as found. As left, verification, as found, as found makes one
    // interval, from the first record to the third.
    history->intervalCount = 0;
    int32_t left = -1;
    double days = 0;
    for (int32_t i = 0; i < count; i++) {
        const VerificationRecord *r = entries[i].record;
        if (r->kind == RECORD_AS_LEFT) {
            left = i;
        } else if (r->kind == RECORD_AS_FOUND && left >= 0) {
            double years = Years(entries[left].record, r);
            // A pair with no time between its records has no rate per year, so it is dropped. Once
            // HISTORY_INTERVAL_LIMIT intervals are held, the later ones are dropped too, and days
            // leaves them out so that the mean matches the stored count.
            if (years > 0 && history->intervalCount < HISTORY_INTERVAL_LIMIT) {
                history->intervals[history->intervalCount++] = HistoryInterval{left, i, years, InTolerance(r)};
                days += years * DAYS_PER_YEAR;
            }
            // Cleared even when the pair was not stored, so that a second as found cannot pair
            // with the same as left.
            left = -1;
        }
    }
    // With no interval the mean is 0, which is no usable interval: StudyDue tests intervalCount
    // before it uses the mean.
    history->meanIntervalDays = history->intervalCount > 0 ? days / history->intervalCount : 0;
}

// Fills h for one option in three passes: find the start record, gather a drift sample for each
// point from each interval, then fit the samples and find the point that may reach its limit
// first. FindIntervals must have filled history before, as the samples come from its intervals.
void StudyQuantity(const HistoryEntry *entries, int32_t count, int32_t option, const History *history,
                   QuantityHistory *h) {
    memset(h, 0, sizeof *h);
    h->option = option;
    // The zero that memset leaves would name the first point, so "none" has to be set as -1.
    h->firstPoint = -1;
    for (int32_t i = 0; i < count; i++) {
        const RecordQuantity *q = FindQuantity(entries[i].record, option);
        if (q == nullptr)
            continue;
        // The first record that holds the option, of whatever kind, supplies the name, limit and
        // unit that the reports show.
        if (h->first == nullptr)
            h->first = q;
        if (AsLeftOrFound(entries[i].record)) {
            // Later records overwrite this, so the start ends as the latest as-left or as-found
            // record that holds the option. It can be older than the history's own start when the
            // latest record left this quantity out.
            h->start = entries[i].record;
            h->startQuantity = q;
        }
    }
    // The option occurs in verification records alone: pointCount stays 0 and firstPoint -1, and
    // the reports say that the drift is not known.
    if (h->start == nullptr)
        return;
    // The points followed are those of the start record. A test point that only earlier records
    // hold gets no drift here.
    h->pointCount = h->startQuantity->pointCount;
    for (int32_t p = 0; p < h->pointCount; p++)
        h->points[p].start = &h->startQuantity->points[p];
    for (int32_t i = 0; i < history->intervalCount; i++) {
        const HistoryInterval *interval = &history->intervals[i];
        const RecordQuantity *left = FindQuantity(entries[interval->left].record, option);
        const RecordQuantity *found = FindQuantity(entries[interval->found].record, option);
        // An interval counts for this quantity only if both its records hold the option, so
        // h->intervalCount can be below the history's own count.
        if (left == nullptr || found == nullptr)
            continue;
        h->intervalCount++;
        for (int32_t p = 0; p < h->pointCount; p++) {
            PointHistory *point = &h->points[p];
            // Both ends are matched against the start's point, so the samples of one PointHistory
            // belong to one test value even when the records list their points in different
            // orders.
            const RecordPoint *before = SamePoint(left, point->start);
            const RecordPoint *after = SamePoint(found, point->start);
            if (before == nullptr || after == nullptr)
                continue;
            // A point takes at most one sample from an interval, so sampleCount cannot pass the
            // history's interval count.
            DriftSample *s = &point->samples[point->sampleCount++];
            s->years = interval->years;
            // As found less as left, so a positive change means that the error rose: 0.10 before
            // and 0.16 after give +0.06, which over two years is a rate of 0.03 per year.
            s->change = after->error - before->error;
            double uBefore = StandardUncertainty(entries[interval->left].record, before);
            double uAfter = StandardUncertainty(entries[interval->found].record, after);
            // The two standard uncertainties add as the root of their squares, 3 and 4 giving 5.
            // They must be standard ones: the two records may state U with different k.
            s->u = sqrt(uAfter * uAfter + uBefore * uBefore);
        }
    }
    double startSeconds = (double)UtcSeconds(h->start->date);
    for (int32_t p = 0; p < h->pointCount; p++) {
        PointHistory *point = &h->points[p];
        // FitDrift returns 0 when it has a fit. After any other return the point stays unknown,
        // and its fit and reach must not be read.
        point->known = FitDrift(point->samples, point->sampleCount, &point->fit) == 0;
        if (!point->known)
            continue;
        h->knownCount++;
        double years = 0;
        // The projection starts from the error, U and limit of the start record, and takes the
        // drift's own U as well. years is used below only when the result is DRIFT_REACHES.
        point->reach = DriftReachesLimit(point->start->error, point->start->uncertainty, point->start->limit,
                                         point->fit.perYear, point->fit.expanded, &years);
        // DRIFT_ALREADY and DRIFT_NEVER both get the start's time here. For a limit already
        // reached that makes it the earliest candidate, as it should be.
        point->reachSeconds = startSeconds + (point->reach == DRIFT_REACHES ? years * SECONDS_PER_YEAR : 0);
        // DRIFT_NEVER has to be left out, since its reachSeconds equals the start and would win
        // over real dates. Between equal dates the point with the lower index stays.
        if (point->reach != DRIFT_NEVER &&
            (h->firstPoint < 0 || point->reachSeconds < h->points[h->firstPoint].reachSeconds))
            h->firstPoint = p;
    }
}

// Null when no point has a drift and also when the known ones never reach their limits; a caller
// that must tell these apart looks at knownCount.
const PointHistory *FirstPoint(const QuantityHistory *h) { return h->firstPoint >= 0 ? &h->points[h->firstPoint] : nullptr; }

// Weighs two dates, both counted from the latest as-left or as-found record: the mean interval,
// scaled by the reliability factor where one is stated, and the first limit date less its margin.
// The limit date can only bring the due date forward. It reads the intervals, the reliability and
// firstQuantity, so it runs last in StudyHistory.
void StudyDue(History *history) {
    history->due = DUE_NOT_KNOWN;
    if (history->start == nullptr)
        return;
    double startSeconds = (double)UtcSeconds(history->start->date);
    double dueSeconds = 0;
    if (history->intervalCount > 0) {
        history->hasInterval = true;
        // The factor is read only when the test was stated; otherwise the mean stands as it is. A
        // mean of 365 days with a factor of 0.8 gives 292 days.
        history->intervalDays =
            history->meanIntervalDays * (history->reliabilityStated ? history->reliability.factor : 1);
        dueSeconds = startSeconds + history->intervalDays * SECONDS_PER_DAY;
        DayOf(dueSeconds, history->intervalDay);
        history->due = DUE_BY_INTERVAL;
    }
    if (history->firstQuantity < 0)
        return;
    const QuantityHistory *h = &history->quantities[history->firstQuantity];
    const PointHistory *first = FirstPoint(h);
    // The second test matters when the first quantity is missing from the latest record: its reach
    // is counted from an older start and can fall before this one. In both cases the due day is
    // the start's own day, whatever the interval gave.
    if (first->reach == DRIFT_ALREADY || first->reachSeconds <= startSeconds) {
        history->due = DUE_AT_ONCE;
        DayOf(startSeconds, history->dueDay);
        return;
    }
    history->hasLimitBound = true;
    // Keeps a tenth of the time in hand: a limit reached 300 days after the start gives a bound at
    // day 270.
    double bound = startSeconds + (1 - LIMIT_MARGIN) * (first->reachSeconds - startSeconds);
    DayOf(bound, history->limitBoundDay);
    // The earlier date wins, and a tie stays with the interval. With an interval of 400 days and a
    // bound at day 270 the due date is day 270 and the reason becomes DUE_BY_LIMIT; with one of
    // 200 days the interval holds.
    if (!history->hasInterval || bound < dueSeconds) {
        dueSeconds = bound;
        history->due = DUE_BY_LIMIT;
    }
    DayOf(dueSeconds, history->dueDay);
}

// With its sign, "+" too, so that a drift's direction reads at a glance; 0 has none.
void Signed(double value, int decimals, char text[REPORT_NUMBER_SIZE]) {
    char plain[REPORT_NUMBER_SIZE];
    FormatFixed(value, decimals, plain);
    // Zero is judged on the rounded text, not on the value: 0.004 at two decimals reads 0.00 and
    // so gets no plus sign.
    bool zero = true;
    for (const char *c = plain; *c != '\0'; c++)
        zero = zero && (*c == '0' || *c == '.');
    size_t length = strlen(plain);
    size_t start = 0;
    // The sign needs a byte besides the text and its terminator. Where the buffer has no room for
    // it, the sign is dropped rather than a digit.
    if (plain[0] != '-' && !zero && length + 1 < REPORT_NUMBER_SIZE)
        text[start++] = '+';
    // length + 1 copies the terminator too.
    memcpy(text + start, plain, length + 1);
}

// Temperatures take two decimals and voltages six, so that test values line up and read the same
// in the tables and the sentences.
void TestValue(const RecordQuantity *q, const RecordPoint *p, char text[REPORT_NUMBER_SIZE]) {
    FormatFixed(TestValueOf(p), q->celsius ? 2 : 6, text);
}

const char *TestUnit(const RecordQuantity *q) { return q->celsius ? "degrees C" : "V"; }

// A record's line of a quantity: its worst point's test value, error, U
// and U's own k.
struct HistoryRow {
    char at[REPORT_NUMBER_SIZE];
    char error[REPORT_NUMBER_SIZE];
    char u[REPORT_NUMBER_SIZE];
    char k[REPORT_NUMBER_SIZE];
};

// The worst point is chosen anew for each record, so the test value can differ from row to row.
// The number of decimals comes from U and serves the error as well: if U is 0.012, an error of
// 0.0347 reads +0.035.
void FormatRow(const VerificationRecord *r, const RecordQuantity *q, HistoryRow *row) {
    ErrorUnit unit = UnitOf(q);
    const RecordPoint *p = WorstPoint(q);
    int decimals = SignificantDecimals(p->uncertainty * unit.scale, 2);
    TestValue(q, p, row->at);
    Signed(p->error * unit.scale, decimals, row->error);
    FormatFixed(p->uncertainty * unit.scale, decimals, row->u);
    // U over its standard uncertainty gives back the k that StandardUncertainty used, so its
    // fallback shows here as 2.00.
    FormatFixed(p->uncertainty / StandardUncertainty(r, p), 2, row->k);
}

// A test point's line of the drift: the cells the text and the page share,
// without the unit.
struct DriftRow {
    char at[REPORT_NUMBER_SIZE];
    char drift[REPORT_NUMBER_SIZE];
    char u[REPORT_NUMBER_SIZE];
    char k[REPORT_NUMBER_SIZE];
    // Points to a string literal, so there is nothing to free and it outlives the row.
    const char *from;
    // Holds a day as DayOf writes it, or the words "already", "never" or "not known".
    char reaches[DAY_TEXT_SIZE + 16];
};

void FormatDriftRow(const QuantityHistory *h, const PointHistory *point, DriftRow *row) {
    ErrorUnit unit = UnitOf(h->first);
    TestValue(h->first, point->start, row->at);
    // Returns before fit and reach are read, as neither holds a result for an unknown point. The
    // "-" cells keep the table's columns filled.
    if (!point->known) {
        snprintf(row->drift, sizeof row->drift, "%s", "not known");
        snprintf(row->u, sizeof row->u, "%s", "-");
        snprintf(row->k, sizeof row->k, "%s", "-");
        row->from = "-";
        snprintf(row->reaches, sizeof row->reaches, "%s", "not known");
        return;
    }
    // The drift's U is stated as a record's is: rounded up by the one rule.
    double expanded = RoundUpToTwoDigits(point->fit.expanded * unit.scale);
    // Taken from the rounded U, because rounding up can carry: 0.0996 becomes 0.10, which ends one
    // place earlier. The drift is then printed to the same place as its U.
    int decimals = SignificantDecimals(expanded, 2);
    Signed(point->fit.perYear * unit.scale, decimals, row->drift);
    FormatFixed(expanded, decimals, row->u);
    snprintf(row->k, sizeof row->k, "%.2f", point->fit.k);
    row->from = point->fit.fromScatter ? "scatter" : "records";
    // A date is printed for DRIFT_REACHES alone, since for the other two results reachSeconds is
    // just the start's time.
    if (point->reach == DRIFT_ALREADY)
        snprintf(row->reaches, sizeof row->reaches, "%s", "already");
    else if (point->reach == DRIFT_NEVER)
        snprintf(row->reaches, sizeof row->reaches, "%s", "never");
    else
        DayOf(point->reachSeconds, row->reaches);
}

// Gives FormatLimit plain ASCII for the console; PlotQuantity passes HTML entities to the same
// function.
void LimitWords(const RecordQuantity *q, char *text, size_t size) { FormatLimit(q, "+-", "degrees C", text, size); }

// The statements, shared by the text and the page as plain text, which
// holds nothing that HTML would read as markup.
enum { LINE_SIZE = FREE_TEXT_SIZE + 512 };

// The intervals the known points' drifts come from, fewest and most: what
// the heading states, as each point's own line does.
void UsedIntervals(const QuantityHistory *h, int32_t *fewest, int32_t *most) {
    *fewest = 0;
    *most = 0;
    // *most is 0 until the first known point is met, and that is the sign to take its count as the
    // first fewest. So *fewest must be set before *most in each pass; the other way round it would
    // stay 0. Counts of 3, 1 and 2 give 1 and 3.
    for (int32_t p = 0; p < h->pointCount; p++) {
        const PointHistory *point = &h->points[p];
        if (!point->known)
            continue;
        *fewest = *most == 0 || point->fit.count < *fewest ? point->fit.count : *fewest;
        *most = point->fit.count > *most ? point->fit.count : *most;
    }
}

void DriftHeading(const QuantityHistory *h, char first[LINE_SIZE], char second[LINE_SIZE]) {
    // An empty second tells both callers to print no second line.
    second[0] = '\0';
    if (h->knownCount == 0) {
        // Tells two reasons apart: no interval whose two records both hold the quantity, or such
        // intervals but no test point that could be matched at both ends.
        if (h->intervalCount == 0)
            snprintf(first, LINE_SIZE, "drift: not known: it needs an as-found record after an as-left one");
        else
            snprintf(first, LINE_SIZE, "drift: not known: no test point is in both records of an interval");
        return;
    }
    int32_t fewest = 0;
    int32_t most = 0;
    UsedIntervals(h, &fewest, &most);
    char count[48];
    // Points can rest on different numbers of intervals, so this reads "1 interval", "3 intervals"
    // or "1 to 3 intervals".
    if (fewest == most)
        snprintf(count, sizeof count, "%d interval%s", (int)most, most == 1 ? "" : "s");
    else
        snprintf(count, sizeof count, "%d to %d intervals", (int)fewest, (int)most);
    snprintf(first, LINE_SIZE, "drift per year at each test point, from %s (as found less the as left before it):",
             count);
    // Said only when no known point has more than one interval; with a mix, the "U from" column
    // shows the source of U for each point.
    if (most == 1)
        snprintf(second, LINE_SIZE, "one interval shows no scatter between intervals: U is the records' alone, "
                                    "without a rate that varies from one interval to the next");
}

void ReachLine(const QuantityHistory *h, char line[LINE_SIZE]) {
    const PointHistory *first = FirstPoint(h);
    // Must come before the null test: first is null here too, and the line would claim "never"
    // where nothing is known.
    if (h->knownCount == 0) {
        snprintf(line, LINE_SIZE, "reaches the limit: not known: no drift is known");
        return;
    }
    if (first == nullptr) {
        snprintf(line, LINE_SIZE, "reaches the limit: never: no drift and no U at any test point");
        return;
    }
    ErrorUnit unit = UnitOf(h->first);
    char at[REPORT_NUMBER_SIZE], limit[REPORT_NUMBER_SIZE];
    TestValue(h->first, first->start, at);
    // The limit is printed to the same decimal place as the start point's U, so that the two can
    // be compared.
    int decimals = SignificantDecimals(RoundUpToTwoDigits(first->start->uncertainty * unit.scale), 2);
    FormatFixed(first->start->limit * unit.scale, decimals, limit);
    // A point without a drift was not weighed and might reach its limit sooner, so the sentence
    // says how many there are. With 5 points and 4 known it adds "not known at 1 test value
    // without a drift".
    char unknown[96] = "";
    if (h->knownCount < h->pointCount)
        snprintf(unknown, sizeof unknown, "; not known at %d test value%s without a drift",
                 (int)(h->pointCount - h->knownCount), h->pointCount - h->knownCount == 1 ? "" : "s");
    if (first->reach == DRIFT_ALREADY) {
        // No date is given here, as the limit is met at the start record itself. The %.10s cuts
        // the record's date to its first ten characters, the day.
        snprintf(line, LINE_SIZE, "reaches the limit first: already at %s %s: its error %s on %.10s is within its U "
                                  "of its limit %s %s%s",
                 at, TestUnit(h->first), KindName(h->start->kind), h->start->date, limit, unit.text, unknown);
        return;
    }
    char day[DAY_TEXT_SIZE];
    DayOf(first->reachSeconds, day);
    snprintf(line, LINE_SIZE, "reaches the limit first: %s, at %s %s (limit %s %s), from the %s of %.10s%s%s", day,
             at, TestUnit(h->first), limit, unit.text, KindName(h->start->kind), h->start->date,
             first->fit.count == 1 ? "; from one interval, its U without the scatter between intervals" : "", unknown);
}

// How the points of records that state no test value were matched; "" when
// every record states them.
void MatchingLine(const History *history, int32_t count, char line[LINE_SIZE]) {
    line[0] = '\0';
    if (history->matchedRecords == 0)
        return;
    char unmatched[96] = "";
    if (history->unmatchedPoints > 0)
        snprintf(unmatched, sizeof unmatched, "; %d point%s near none of them %s no drift",
                 (int)history->unmatchedPoints, history->unmatchedPoints == 1 ? "" : "s",
                 history->unmatchedPoints == 1 ? "has" : "have");
    // Three wordings by number: a single record, the whole set, or a part of it, such as "1 of the
    // 3 records is".
    char which[64];
    if (count == 1)
        snprintf(which, sizeof which, "the record is");
    else if (history->matchedRecords == count)
        snprintf(which, sizeof which, "the %d records are", (int)count);
    else
        snprintf(which, sizeof which, "%d of the %d records %s", (int)history->matchedRecords, (int)count,
                 history->matchedRecords == 1 ? "is" : "are");
    snprintf(line, LINE_SIZE,
             "Test values: %s of a format before %d, which states none: each point is taken at the test value "
             "nearest to the value it was set or read at, within half the distance to the next one, and the "
             "sensor's one point wherever the room was%s",
             which, (int)RECORD_TEST_VALUE_FORMAT_VERSION, unmatched);
}

// The history's own statements: the first limit date, the reliability and
// the next due date with its rule.
struct HistoryLines {
    char limit[LINE_SIZE];
    char reliability[LINE_SIZE];
    char due[LINE_SIZE];
    // Stays empty, as here does, when no due date is known; both outputs test rule alone before
    // they write the two lines.
    char rule[LINE_SIZE];
    char here[LINE_SIZE];
};

void Percent(double share, char text[REPORT_NUMBER_SIZE]) { FormatFixed(share * 100, 1, text); }

void FormatLines(const History *history, HistoryLines *lines) {
    // Clears the lines so that those not written below read as empty strings.
    memset(lines, 0, sizeof *lines);
    if (history->firstQuantity < 0) {
        snprintf(lines->limit, LINE_SIZE, "Limit first reached: not known: no drift is known");
    } else {
        const QuantityHistory *h = &history->quantities[history->firstQuantity];
        const PointHistory *first = FirstPoint(h);
        char at[REPORT_NUMBER_SIZE], day[DAY_TEXT_SIZE];
        TestValue(h->first, first->start, at);
        DayOf(first->reachSeconds, day);
        // Counts the quantities without a single known drift. One with a drift at some of its
        // points is not counted; ReachLine reports those points in the quantity's own section.
        int unknown = 0;
        for (int32_t i = 0; i < history->optionCount; i++)
            unknown += history->quantities[i].knownCount == 0;
        char rest[64] = "";
        if (unknown > 0)
            snprintf(rest, sizeof rest, "; not known for %d quantit%s without a drift", unknown,
                     unknown == 1 ? "y" : "ies");
        snprintf(lines->limit, LINE_SIZE,
                 "Limit first reached: %s, option %d (%s) at %s %s: its error %s on %.10s, drifting as stated, "
                 "widened by its U and the drift's%s",
                 first->reach == DRIFT_ALREADY ? "already" : day, (int)h->option, h->first->name, at,
                 TestUnit(h->first), KindName(h->start->kind), h->start->date, rest);
    }
    char target[REPORT_NUMBER_SIZE], level[REPORT_NUMBER_SIZE];
    // The target is needed twice: as a percentage for the sentence and as a share for the
    // logarithms in the factor's formula.
    FormatFixed(RELIABILITY_TARGET * 100, 0, target);
    char targetShare[REPORT_NUMBER_SIZE];
    FormatFixed(RELIABILITY_TARGET, 2, targetShare);
    FormatFixed(RELIABILITY_LEVEL * 100, 0, level);
    if (!history->reliabilityStated) {
        snprintf(lines->reliability, LINE_SIZE,
                 "Reliability (NCSL RP-1 method A3): insufficient data: %d interval%s, it needs the as-found results "
                 "of %d or more",
                 (int)history->intervalCount, history->intervalCount == 1 ? "" : "s", (int)RELIABILITY_FEWEST_INTERVALS);
    } else {
        const ReliabilityTest *r = &history->reliability;
        char observed[REPORT_NUMBER_SIZE], low[REPORT_NUMBER_SIZE], high[REPORT_NUMBER_SIZE];
        Percent(r->observed, observed);
        Percent(r->low, low);
        Percent(r->high, high);
        char action[160];
        // The limits belong to the observed share. A target above the upper limit means that too
        // few intervals ended in tolerance: with a target of 0.95 and an upper limit of 0.90, ln
        // 0.95 / ln 0.90 gives 0.49, about half the interval. A target below a lower limit of 0.97
        // gives 1.68.
        if (r->action == RELIABILITY_KEEP)
            snprintf(action, sizeof action, "within the limits: keep the interval");
        else if (r->action == RELIABILITY_SHORTEN)
            snprintf(action, sizeof action, "above the upper limit: shorten the interval by the factor %.2f "
                                            "(ln %s / ln of the upper limit)", r->factor, targetShare);
        else
            snprintf(action, sizeof action, "below the lower limit: extend the interval by the factor %.2f "
                                            "(ln %s / ln of the lower limit, at most %.0f)", r->factor, targetShare,
                     RELIABILITY_MOST_EXTENSION);
        snprintf(lines->reliability, LINE_SIZE,
                 "Reliability (NCSL RP-1 method A3): %d of %d intervals ended in tolerance as found (%s %%), %s %% confidence "
                 "limits %s %% to %s %% (Clopper-Pearson); target %s %%, %s",
                 (int)r->inTolerance, (int)r->intervals, observed, level, low, high, target, action);
    }
    if (history->due == DUE_NOT_KNOWN) {
        snprintf(lines->due, LINE_SIZE, "Next due: not known: no interval and no drift in the history");
        return;
    }
    snprintf(lines->due, LINE_SIZE, "Next due: %s%s, from the %s of %.10s", history->dueDay,
             history->due == DUE_AT_ONCE ? " (at once)" : "", KindName(history->start->kind), history->start->date);
    snprintf(lines->rule, LINE_SIZE,
             "rule: the interval that A3 gives (with insufficient data, the mean interval so far), never later than "
             "the first limit date less a tenth of the time to it");
    // The interval and the bound play no part in this case, so the line gives the reason alone.
    if (history->due == DUE_AT_ONCE) {
        snprintf(lines->here, LINE_SIZE, "here: the first limit date is already reached");
        return;
    }
    char interval[256] = "no interval in the history";
    if (history->hasInterval) {
        int n = (int)history->intervalCount;
        // The wordings follow the choices in StudyDue: the plain mean while the reliability is not
        // stated, the scaled interval afterwards. A single interval comes first, so that it is not
        // called a mean.
        if (n == 1)
            snprintf(interval, sizeof interval, "the one interval so far, %.0f days, gives %s",
                     history->meanIntervalDays, history->intervalDay);
        else if (!history->reliabilityStated)
            snprintf(interval, sizeof interval, "the mean of the %d intervals so far, %.0f days, gives %s", n,
                     history->meanIntervalDays, history->intervalDay);
        else if (history->reliability.action == RELIABILITY_KEEP)
            snprintf(interval, sizeof interval, "A3 keeps the mean of the %d intervals, %.0f days, which gives %s", n,
                     history->meanIntervalDays, history->intervalDay);
        else
            snprintf(interval, sizeof interval, "A3 %s the mean of the %d intervals, %.0f days, to %.0f days, which "
                                                "gives %s",
                     history->reliability.action == RELIABILITY_SHORTEN ? "shortens" : "extends", n,
                     history->meanIntervalDays, history->intervalDays, history->intervalDay);
    }
    char bound[128] = "no limit date is known";
    if (history->hasLimitBound)
        snprintf(bound, sizeof bound, "the first limit date less a tenth gives %s", history->limitBoundDay);
    snprintf(lines->here, LINE_SIZE, "here: %s; %s", interval, bound);
}

// Writes a quantity's section: its heading, a line for each record that holds the option,
// verifications included, then the drift and the sentence on the limit. q comes from h->first, so
// h must belong to an option that some record holds.
void PrintQuantity(const HistoryEntry *entries, int32_t count, const QuantityHistory *h) {
    const RecordQuantity *q = h->first;
    char limit[128];
    LimitWords(q, limit, sizeof limit);
    printf("\nOption %d: %s (limit %s)\n", (int)q->option, q->name, limit);
    printf("  %-10s  %-12s  %-10s  %18s  %16s  %s\n", "date", "kind", q->celsius ? "at (deg C)" : "at (V)",
           "worst error", "U", "verdict");
    // FormatRow and FormatDriftRow scale the numbers by UnitOf; this is only the name printed
    // after them and must agree with that scale.
    const char *unitText = q->celsius ? "degrees C" : "mV";
    for (int32_t i = 0; i < count; i++) {
        const RecordQuantity *mine = FindQuantity(entries[i].record, h->option);
        if (mine == nullptr)
            continue;
        HistoryRow row;
        FormatRow(entries[i].record, mine, &row);
        // Number and unit are joined first so that the pair is right-aligned as one column under
        // its heading.
        char errorText[64], uText[64];
        snprintf(errorText, sizeof errorText, "%s %s", row.error, unitText);
        snprintf(uText, sizeof uText, "%s %s", row.u, unitText);
        printf("  %.10s  %-12s  %-10s  %18s  %16s  %s\n", entries[i].record->date,
               KindName(entries[i].record->kind), row.at, errorText, uText, VerdictName(mine->verdict));
    }
    char first[LINE_SIZE], second[LINE_SIZE], reach[LINE_SIZE];
    DriftHeading(h, first, second);
    printf("  %s\n", first);
    if (second[0] != '\0')
        printf("  %s\n", second);
    if (h->knownCount > 0) {
        printf("    %-10s  %18s  %16s  %5s  %-7s  %s\n", q->celsius ? "at (deg C)" : "at (V)", "drift", "U", "k",
               "U from", "reaches the limit");
        for (int32_t p = 0; p < h->pointCount; p++) {
            DriftRow row;
            FormatDriftRow(h, &h->points[p], &row);
            char drift[64], u[64];
            // An unknown row holds "not known" and "-" in these cells, which take no unit.
            bool known = h->points[p].known;
            snprintf(drift, sizeof drift, "%s%s%s", row.drift, known ? " " : "", known ? unitText : "");
            snprintf(u, sizeof u, "%s%s%s", row.u, known ? " " : "", known ? unitText : "");
            printf("    %-10s  %18s  %16s  %5s  %-7s  %s\n", row.at, drift, u, row.k, row.from, row.reaches);
        }
    }
    ReachLine(h, reach);
    printf("  %s\n", reach);
}

// The test value a quantity's plot follows: the point that may reach its
// limit first, else the start's worst.
const RecordPoint *PlottedPoint(const QuantityHistory *h, const HistoryEntry *entries, int32_t count) {
    if (FirstPoint(h) != nullptr)
        return FirstPoint(h)->start;
    if (h->startQuantity != nullptr)
        return WorstPoint(h->startQuantity);
    // Reached when the option occurs in verification records alone. The last of them is taken, and
    // it exists because CollectOptions lists only options found in a record.
    const RecordQuantity *last = nullptr;
    for (int32_t i = 0; i < count; i++) {
        const RecordQuantity *mine = FindQuantity(entries[i].record, h->option);
        last = mine != nullptr ? mine : last;
    }
    return WorstPoint(last);
}

// Writes a quantity's section of the page: the plot, the table of records, the drift table and the
// sentence on the limit. The plot follows one test value through the records, while the table
// shows the worst point of each, so the two can give different errors for the same date.
void PlotQuantity(ReportText *out, const HistoryEntry *entries, int32_t count, const QuantityHistory *h) {
    const RecordQuantity *q = h->first;
    ErrorUnit unit = UnitOf(q);
    const RecordPoint *followed = PlottedPoint(h, entries, count);
    char at[REPORT_NUMBER_SIZE];
    TestValue(q, followed, at);
    // One plot is shared by the calls, so it must be cleared each time or the previous quantity's
    // points would stay in it. Two calls must not run at the same time.
    static ErrorPlot plot;
    memset(&plot, 0, sizeof plot);
    char title[FREE_TEXT_SIZE + 128];
    snprintf(title, sizeof title, "Error of %s at %s %s in each record against its date", q->name, at, TestUnit(q));
    char yTitle[128];
    snprintf(yTitle, sizeof yTitle, "error (%s)", unit.text);
    // The plot keeps pointers to title and yTitle, which live in this call, so it has to be drawn
    // before the function returns.
    plot.title = title;
    plot.xTitle = "date";
    plot.yTitle = yTitle;
    plot.xDays = true;
    // Series 0 is as found and series 1 as left; the loop below picks the series by these
    // positions.
    plot.seriesCount = 2;
    plot.series[0].label = "as found";
    plot.series[0].style = PLOT_OPEN_CIRCLE_DASHED;
    plot.series[1].label = "as left";
    plot.series[1].style = PLOT_FILLED_SQUARE_SOLID;
    // The band is the limit of the followed point in the plot's unit, since the limit can differ
    // from point to point.
    plot.bandFixed = followed->limit * unit.scale;
    for (int32_t i = 0; i < count; i++) {
        const VerificationRecord *r = entries[i].record;
        const RecordPoint *p = SamePoint(FindQuantity(r, h->option), followed);
        // Verification records are left out of the plot, though the table below lists them. A
        // record without this quantity or test value adds no point either.
        if (p == nullptr || r->kind == RECORD_VERIFICATION)
            continue;
        PlotSeries *series = &plot.series[r->kind == RECORD_AS_FOUND ? 0 : 1];
        // The x axis counts days since 1970, with the time of day as a fraction; the drift line
        // must use the same scale.
        double day = (double)UtcSeconds(r->date) / SECONDS_PER_DAY;
        series->points[series->count++] = PlotPoint{day, p->error * unit.scale, p->uncertainty * unit.scale};
    }
    const PointHistory *first = FirstPoint(h);
    if (first != nullptr) {
        double start = (double)UtcSeconds(h->start->date) / SECONDS_PER_DAY;
        double years = (first->reachSeconds / SECONDS_PER_DAY - start) / DAYS_PER_YEAR;
        // A limit already reached gives 0 years and so a line without length; one year is drawn
        // instead to show the drift's direction.
        if (!(years > 0))
            years = 1;
        // A line far past the records would squeeze them into a corner.
        double span = (double)(UtcSeconds(entries[count - 1].record->date) - UtcSeconds(entries[0].record->date)) /
                      SECONDS_PER_YEAR;
        // Records that span 3 years allow a line of 6 years, so a limit 20 years off is drawn up
        // to year 6. A span of half a year or less allows one year, which also covers a single
        // record.
        double cap = span > 0.5 ? 2 * span : 1;
        if (years > cap)
            years = cap;
        plot.hasLine = true;
        plot.lineLabel = "drift";
        plot.lineX0 = start;
        plot.lineY0 = first->start->error * unit.scale;
        plot.lineX1 = start + years * DAYS_PER_YEAR;
        // The line follows the rate alone, without the two U that the reach date counts, so it may
        // end before it meets the limit band.
        plot.lineY1 = (first->start->error + first->fit.perYear * years) * unit.scale;
    }
    ReportPrint(out, "<section class=\"quantity\">\n<h2>Option %d: ", (int)q->option);
    ReportHtml(out, q->name);
    char limit[128];
    // The limit holds HTML entities already, so it goes out through ReportPrint as it stands,
    // while the quantity's name goes through ReportHtml.
    FormatLimit(q, "&#177;", "&#176;C", limit, sizeof limit);
    ReportPrint(out, " (limit %s)</h2>\n<figure>\n", limit);
    DrawErrorPlot(out, &plot);
    ReportPrint(out, "<figcaption>The error at %s %s in each record, the limit there and the drift from the %s of "
                     "%.10s.</figcaption>\n",
                at, unit.valueHtml, h->start != nullptr ? KindName(h->start->kind) : "last record",
                h->start != nullptr ? h->start->date : entries[count - 1].record->date);
    // The units stand in the headings, so the cells hold bare numbers, unlike the console's. The
    // %% prints one percent sign.
    ReportPrint(out, "</figure>\n<table>\n<tr><th>Date</th><th>Kind</th><th>Test value (%s)</th><th>Worst error (%s)</th>"
                     "<th>U, 95 %% (%s)</th><th>k</th><th>Verdict</th></tr>\n",
                unit.valueHtml, unit.html, unit.html);
    for (int32_t i = 0; i < count; i++) {
        const RecordQuantity *mine = FindQuantity(entries[i].record, h->option);
        if (mine == nullptr)
            continue;
        HistoryRow row;
        FormatRow(entries[i].record, mine, &row);
        ReportPrint(out, "<tr><td>%.10s</td><td>%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td>"
                         "<td class=\"n\">%s</td><td>%s</td></tr>\n",
                    entries[i].record->date, KindName(entries[i].record->kind), row.at, row.error, row.u, row.k,
                    VerdictName(mine->verdict));
    }
    ReportPrint(out, "</table>\n");
    char heading[LINE_SIZE], second[LINE_SIZE], reach[LINE_SIZE];
    DriftHeading(h, heading, second);
    ReportPrint(out, "<p>");
    ReportHtml(out, heading);
    if (second[0] != '\0') {
        ReportPrint(out, "<br>\n");
        ReportHtml(out, second);
    }
    ReportPrint(out, "</p>\n");
    if (h->knownCount > 0) {
        ReportPrint(out, "<table>\n<tr><th>Test value (%s)</th><th>Drift per year (%s)</th><th>U per year (%s)</th>"
                         "<th>k</th><th>U from</th><th>Reaches the limit</th></tr>\n",
                    unit.valueHtml, unit.html, unit.html);
        for (int32_t p = 0; p < h->pointCount; p++) {
            DriftRow row;
            FormatDriftRow(h, &h->points[p], &row);
            ReportPrint(out, "<tr><td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td>"
                             "<td>%s</td><td>%s</td></tr>\n",
                        row.at, row.drift, row.u, row.k, row.from, row.reaches);
        }
        ReportPrint(out, "</table>\n");
    }
    ReachLine(h, reach);
    ReportPrint(out, "<p>");
    ReportHtml(out, reach);
    ReportPrint(out, "</p>\n</section>\n");
}

// Lists the options in rising order, each once, because the inner loop stops at the first record
// that holds it. At most RECORD_QUANTITY_LIMIT are stored, the size of the array.
int32_t CollectOptions(const HistoryEntry *entries, int32_t count, int32_t options[RECORD_QUANTITY_LIMIT]) {
    int32_t found = 0;
    for (int32_t option = 1; option <= RECORD_QUANTITY_LIMIT; option++) {
        for (int32_t i = 0; i < count; i++) {
            if (FindQuantity(entries[i].record, option) != nullptr) {
                options[found++] = option;
                break;
            }
        }
    }
    return found;
}

}  // namespace

// The steps build on each other: the intervals, then the quantities, then the reliability and last
// the due date. A changed order would read fields that are still zero.
void StudyHistory(const HistoryEntry *entries, int32_t count, History *history) {
    memset(history, 0, sizeof *history);
    // Comes first because StudyQuantity takes its samples from these intervals, and StudyDue their
    // mean.
    FindIntervals(entries, count, history);
    for (int32_t i = 0; i < count; i++) {
        const VerificationRecord *r = entries[i].record;
        // Overwritten along the way, so the latest as-left or as-found record remains, whichever
        // quantities it holds.
        if (AsLeftOrFound(r))
            history->start = r;
        // What follows counts for MatchingLine alone: records of an earlier format, and their
        // points that were matched to no test value.
        if (r->formatVersion >= RECORD_TEST_VALUE_FORMAT_VERSION)
            continue;
        history->matchedRecords++;
        for (int32_t q = 0; q < r->quantityCount; q++) {
            for (int32_t p = 0; p < r->quantities[q].pointCount; p++) {
                // The temperature is left out because SamePoint matches its one point without a
                // test value.
                history->unmatchedPoints += r->quantities[q].option != QUANTITY_TEMPERATURE &&
                                            !r->quantities[q].points[p].hasTestValue;
            }
        }
    }
    int32_t options[RECORD_QUANTITY_LIMIT];
    history->optionCount = CollectOptions(entries, count, options);
    // 0 is a valid index, so "none yet" has to be -1; StudyDue and FormatLines test for a negative
    // value.
    history->firstQuantity = -1;
    for (int32_t i = 0; i < history->optionCount; i++) {
        QuantityHistory *h = &history->quantities[i];
        StudyQuantity(entries, count, options[i], history, h);
        // Keeps the quantity with the earliest reach, and between equal dates the lower option.
        // The test for a negative index must come first, as it keeps the array from being read at
        // -1.
        const PointHistory *first = FirstPoint(h);
        if (first != nullptr &&
            (history->firstQuantity < 0 ||
             first->reachSeconds < FirstPoint(&history->quantities[history->firstQuantity])->reachSeconds))
            history->firstQuantity = i;
    }
    int32_t inTolerance = 0;
    for (int32_t i = 0; i < history->intervalCount; i++)
        inTolerance += history->intervals[i].inTolerance;
    // With too few intervals the test is not run and reliability stays zero, so readers must look
    // at reliabilityStated before they use its factor or action.
    history->reliabilityStated =
        history->intervalCount >= RELIABILITY_FEWEST_INTERVALS &&
        TestReliability(inTolerance, history->intervalCount, RELIABILITY_TARGET, RELIABILITY_LEVEL,
                        &history->reliability) == 0;
    StudyDue(history);
}

// Needs the same entries and count that StudyHistory was given, with count at least 1. The asset
// and edition are read from the first record alone, so the records should belong to one device.
void PrintHistory(const HistoryEntry *entries, int32_t count, const History *history) {
    const VerificationRecord *first = entries[0].record;
    printf("History of asset %s, a %s: %d record%s, %.10s to %.10s\n", first->asset, EditionName(first->editionFlag),
           (int)count, count == 1 ? "" : "s", first->date, entries[count - 1].record->date);
    char matching[LINE_SIZE];
    MatchingLine(history, count, matching);
    if (matching[0] != '\0')
        printf("%s\n", matching);
    for (int32_t i = 0; i < history->optionCount; i++)
        PrintQuantity(entries, count, &history->quantities[i]);
    HistoryLines lines;
    FormatLines(history, &lines);
    // limit, reliability and due are filled in every case, so these need no test; rule and here
    // do.
    printf("\n%s\n%s\n%s\n", lines.limit, lines.reliability, lines.due);
    if (lines.rule[0] != '\0')
        printf("  %s\n  %s\n", lines.rule, lines.here);
}

// Writes the page into the caller's buffer and returns 0, or -1 when it did not fit. The same
// entries as for StudyHistory are needed, with count at least 1.
int FormatHistoryPage(const HistoryEntry *entries, int32_t count, const History *history, char *text, size_t size,
                      size_t *length) {
    ReportText out;
    ReportStart(&out, text, size);
    const VerificationRecord *first = entries[0].record;
    ReportPrint(&out, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>History of asset ");
    ReportHtml(&out, first->asset);
    // Each page's header names the asset and the page, so that a page apart is still known.
    ReportPrint(&out, "</title>\n<style>\n@page { size: A4; margin: 18mm 16mm 20mm 16mm;\n  @top-left { content: \"History of "
                      "asset ");
    // The asset stands inside a quoted CSS string here, so it goes through ReportCssString and not
    // ReportHtml as in the title and heading.
    ReportCssString(&out, first->asset);
    ReportPrint(&out, "\"; font: 9pt sans-serif; }\n"
                      "  @top-right { content: \"Page \" counter(page) \" of \" counter(pages); font: 9pt sans-serif; } }\n");
    ReportBodyStyle(&out);
    ReportPrint(&out, "</style>\n</head>\n<body>\n<h1>History of asset ");
    ReportHtml(&out, first->asset);
    ReportPrint(&out, "</h1>\n<p>A %s, %d record%s from %.10s to %.10s.</p>\n", EditionName(first->editionFlag), (int)count,
                count == 1 ? "" : "s", first->date, entries[count - 1].record->date);
    char matching[LINE_SIZE];
    MatchingLine(history, count, matching);
    if (matching[0] != '\0') {
        ReportPrint(&out, "<p>");
        ReportHtml(&out, matching);
        ReportPrint(&out, "</p>\n");
    }
    HistoryLines lines;
    FormatLines(history, &lines);
    ReportPrint(&out, "<h2>Summary</h2>\n<p>");
    ReportHtml(&out, lines.limit);
    ReportPrint(&out, "</p>\n<p>");
    ReportHtml(&out, lines.reliability);
    ReportPrint(&out, "</p>\n<p>");
    ReportHtml(&out, lines.due);
    if (lines.rule[0] != '\0') {
        ReportPrint(&out, "<br>\n");
        ReportHtml(&out, lines.rule);
        ReportPrint(&out, "<br>\n");
        ReportHtml(&out, lines.here);
    }
    // This fixed text tells the reader the rules that FindIntervals, StudyQuantity and InTolerance
    // apply; a change to one of those rules has to be made here too.
    ReportPrint(&out, "</p>\n<p>How: an interval is an as-left record and the first as-found record after it. A test "
                      "point's drift is the mean of its intervals' rates, each the as-found error less the as-left "
                      "error at the same test value over the years between. Its U is the larger of Student's t for "
                      "n &#8722; 1 degrees of freedom times the rates' standard deviation over &#8730;n (the scatter "
                      "between intervals) and twice the mean's standard uncertainty from the records' own (each U over "
                      "its own k), rounded up to two significant digits; one interval shows no scatter. A point may reach its limit on the "
                      "first date at which its error in the latest as-left or as-found record, drifting at that rate "
                      "and widened by both U, meets its limit there. In tolerance as found: every point's error within "
                      "its limit.</p>\n");
    for (int32_t i = 0; i < history->optionCount; i++)
        PlotQuantity(&out, entries, count, &history->quantities[i]);
    ReportPrint(&out, "</body>\n</html>\n");
    *length = out.used;
    // *length is set in both cases, so it is the return value that tells whether the page is
    // whole.
    return out.full ? -1 : 0;
}
