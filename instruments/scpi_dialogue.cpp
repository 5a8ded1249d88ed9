/*
 * Talks a voltmeter or thermometer through identifying, clearing, configuring and reading over one
 * InstrumentLink. The steps share the instrument's own error queue, which DrainErrors reads to its
 * end after commands and queries, so a step that begins with old entries pending would be blamed
 * for them; ClearInstrument empties the queue first. InstrumentKind supplies the command texts and
 * limits, and its null pointers choose which parts of a step run. Replies are parsed into locals
 * and reach the caller's identity or values only once the whole step has succeeded; failures
 * return -1.
 */
#include <stdio.h>
#include <string.h>

#include "instruments/instrument.h"
#include "instruments/instrument_fault.h"
#include "instruments/instrument_numbers.h"

// The steps a DC voltmeter and a thermometer are taken through. Each ends
// by draining SYST:ERR?, so that a command the instrument refused stops
// the step it belongs to, not a later one.

namespace {

const char ERROR_QUERY[] = "SYST:ERR?";

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// "+0,\"No error\"" is the empty queue; "-113,\"Undefined header\"" an
// error. 0 with *code, or -1 for a reply of another shape.
int ReadErrorCode(const char *reply, int32_t *code) {
    const char *at = reply;
    while (IsSpace(*at))
        at++;
    int32_t sign = 1;
    if (*at == '+' || *at == '-')
        sign = *at++ == '-' ? -1 : 1;
    int32_t value = 0;
    int32_t digits = 0;
    while (*at >= '0' && *at <= '9') {
        // The tenth digit is refused before it is added, so value is at most 999999999 and neither
        // it nor its negation overflows. Leading zeros count as digits too.
        if (digits++ == 9)
            return -1;
        value = value * 10 + (*at++ - '0');
    }
    while (IsSpace(*at))
        at++;
    // A bare "0" without its comma is refused, so a plain number that answers some other query is
    // not taken for an empty queue. The text after the comma is not looked at.
    if (digits == 0 || *at != ',')
        return -1;
    *code = sign * value;
    return 0;
}

// Asks for one entry at a time until code 0 comes. Returns 0 only when the very first reply is
// code 0; any error found gives -1 even though the queue is empty afterwards, so the next step
// starts with nothing left over.
int DrainErrors(InstrumentLink *link, InstrumentFault *fault) {
    char first[INSTRUMENT_SHOWN_REPLY + 1] = "";
    int32_t errors = 0;
    // The bound keeps an instrument that answers with an error every time from holding the program
    // here forever.
    for (int32_t entry = 0; entry < INSTRUMENT_QUEUE_LIMIT; entry++) {
        char reply[INSTRUMENT_REPLY_LIMIT];
        if (QueryInstrument(link, ERROR_QUERY, link->timeouts.replyMs, reply, (int32_t)sizeof reply, fault) != 0)
            return -1;
        int32_t code = 0;
        if (ReadErrorCode(reply, &code) != 0) {
            char shown[INSTRUMENT_SHOWN_REPLY + 1];
            ShowInstrumentText(reply, strlen(reply), INSTRUMENT_SHOWN_REPLY, shown);
            SetInstrumentFault(fault, INSTRUMENT_ERR_GARBLED, "%s answered \"%s\", not CODE,\"TEXT\"", ERROR_QUERY,
                               shown);
            return -1;
        }
        if (code == 0) {
            if (errors == 0)
                return 0;
            // With entries -113, -222 and then 0, errors is 2 and the fault shows the -113 reply
            // followed by ", and 1 more".
            if (errors == 1)
                SetInstrumentFault(fault, INSTRUMENT_ERR_QUEUE, "%s", first);
            else
                SetInstrumentFault(fault, INSTRUMENT_ERR_QUEUE, "%s, and %d more", first, (int)(errors - 1));
            return -1;
        }
        // Only the oldest entry is kept as text, since reply is overwritten by the next query;
        // later ones are just counted.
        if (errors++ == 0)
            ShowInstrumentText(reply, strlen(reply), INSTRUMENT_SHOWN_REPLY, first);
    }
    SetInstrumentFault(fault, INSTRUMENT_ERR_QUEUE, "%s, and the queue did not empty in %d entries", first,
                       (int)INSTRUMENT_QUEUE_LIMIT);
    return -1;
}

// Returns -1 itself, so that a caller can refuse a reply in one return statement. The reply goes
// through ShowInstrumentText because it is whatever the instrument sent.
int Garbled(const char *command, const char *reply, const char *why, InstrumentFault *fault) {
    char shown[INSTRUMENT_SHOWN_REPLY + 1];
    ShowInstrumentText(reply, strlen(reply), INSTRUMENT_SHOWN_REPLY, shown);
    SetInstrumentFault(fault, INSTRUMENT_ERR_GARBLED, "%s answered \"%s\": %s", command, shown, why);
    return -1;
}

// One field of *IDN?, spaces around it dropped, shown escaped: -1 when
// even shown it does not fit.
int TakeField(const char *start, const char *end, char field[INSTRUMENT_FIELD_SIZE]) {
    while (start < end && IsSpace(*start))
        start++;
    while (end > start && IsSpace(end[-1]))
        end--;
    // One character larger than field, so that a text too long for field can be seen as such below
    // instead of being cut to fit unnoticed.
    char shown[INSTRUMENT_FIELD_SIZE + 1];
    ShowInstrumentText(start, (size_t)(end - start), INSTRUMENT_FIELD_SIZE, shown);
    size_t shownLength = strlen(shown);
    if (shownLength > INSTRUMENT_FIELD_SIZE - 1)
        return -1;
    memcpy(field, shown, shownLength + 1);
    return 0;
}

}  // namespace

int IdentifyInstrument(InstrumentLink *link, InstrumentIdentity *identity, InstrumentFault *fault) {
    const char command[] = "*IDN?";
    char reply[INSTRUMENT_REPLY_LIMIT];
    if (QueryInstrument(link, command, link->timeouts.replyMs, reply, (int32_t)sizeof reply, fault) != 0)
        return -1;
    // Maker, model, serial, firmware; a comma past the third belongs to
    // the firmware's field.
    InstrumentIdentity read;
    char *fields[4] = {read.maker, read.model, read.serial, read.firmware};
    const char *start = reply;
    for (int32_t i = 0; i < 4; i++) {
        // The fourth field looks for no comma and runs to the end of the reply: "A,B,C,1.0,x"
        // gives the firmware "1.0,x".
        const char *comma = i < 3 ? strchr(start, ',') : nullptr;
        if (i < 3 && comma == nullptr)
            return Garbled(command, reply, "fewer than the four fields maker, model, serial and firmware", fault);
        const char *end = comma != nullptr ? comma : start + strlen(start);
        if (TakeField(start, end, fields[i]) != 0)
            return Garbled(command, reply, "a field longer than 63 characters", fault);
        start = end + (comma != nullptr ? 1 : 0);
    }
    // Firmware alone may be empty, so "A,B,C," is accepted.
    if (read.maker[0] == '\0' || read.model[0] == '\0' || read.serial[0] == '\0')
        return Garbled(command, reply, "an empty maker, model or serial", fault);
    // The drain comes before identity is written, so a queued error leaves the caller's copy as it
    // was.
    if (DrainErrors(link, fault) != 0)
        return -1;
    *identity = read;
    return 0;
}

int ClearInstrument(InstrumentLink *link, InstrumentFault *fault) {
    if (SendInstrumentCommand(link, "*CLS", fault) != 0)
        return -1;
    return DrainErrors(link, fault);
}

int ConfigureInstrument(InstrumentLink *link, const InstrumentKind *kind, double *resolutionTaken,
                        InstrumentFault *fault) {
    *resolutionTaken = 0.0;
    // A kind without a configure command succeeds with nothing sent, and *resolutionTaken stays
    // 0.0, a value that a configured instrument cannot give because the reply must be above zero.
    if (kind->configure == nullptr)
        return 0;
    double range = kind->range;
    double wanted = kind->resolution;
    // The tests are written as negated ranges so that NaN, for which every comparison is false, is
    // refused as well. The upper bound on range also shuts out infinity.
    if (!(range > 0.0 && range < 1e6) || !(wanted > 0.0 && wanted < range)) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_SEND, "not sent: a range and a resolution are positive, finite, "
                                                       "and the resolution below the range");
        return -1;
    }
    char rangeText[INSTRUMENT_NUMBER_SIZE];
    char resolutionText[INSTRUMENT_NUMBER_SIZE];
    FormatInstrumentNumber(range, rangeText);
    FormatInstrumentNumber(wanted, resolutionText);
    char command[INSTRUMENT_COMMAND_SIZE];
    snprintf(command, sizeof command, "%s %s,%s", kind->configure, rangeText, resolutionText);
    // The drain precedes the resolution query, so a refused setting is told as the instrument's
    // error and the old resolution is not read back as if it were the new one.
    if (SendInstrumentCommand(link, command, fault) != 0 || DrainErrors(link, fault) != 0)
        return -1;
    // The instrument may choose another resolution than the one asked for, so the one in force is
    // read back. A kind with a configure command needs a resolutionQuery too; it is not tested for
    // null.
    const char *query = kind->resolutionQuery;
    char reply[INSTRUMENT_REPLY_LIMIT];
    if (QueryInstrument(link, query, link->timeouts.replyMs, reply, (int32_t)sizeof reply, fault) != 0)
        return -1;
    char what[INSTRUMENT_COMMAND_SIZE + 16];
    snprintf(what, sizeof what, "the reply to %s", query);
    double taken = 0.0;
    if (ParseInstrumentNumber(reply, (int32_t)strlen(reply), what, &taken, fault) != 0)
        return -1;
    if (!(taken > 0.0))
        return Garbled(query, reply, "a resolution is above zero", fault);
    if (DrainErrors(link, fault) != 0)
        return -1;
    *resolutionTaken = taken;
    return 0;
}

namespace {

// A reply of count readings, comma separated, into values.
int TakeReadings(const char *query, const char *reply, int32_t count, double *values, InstrumentFault *fault) {
    int32_t found = 0;
    const char *start = reply;
    for (;;) {
        const char *comma = strchr(start, ',');
        const char *end = comma != nullptr ? comma : start + strlen(start);
        // Readings past count are counted but not parsed or stored, so values is not overrun and
        // the fault can give the true number. "1,2,3" for 2 asked stores two, ends with found at 3
        // and is refused; "1,2," is refused the same way, its empty last field counting as a
        // third.
        if (found < count) {
            char what[INSTRUMENT_COMMAND_SIZE + 32];
            snprintf(what, sizeof what, "%s's reading %d of %d", query, (int)(found + 1), (int)count);
            if (ParseInstrumentNumber(start, (int32_t)(end - start), what, &values[found], fault) != 0)
                return -1;
        }
        found++;
        if (comma == nullptr)
            break;
        start = comma + 1;
    }
    if (found != count) {
        char why[64];
        snprintf(why, sizeof why, "%d readings for the %d asked", (int)found, (int)count);
        return Garbled(query, reply, why, fault);
    }
    return 0;
}

// count readings in one reply, after the count command.
int ReadCounted(InstrumentLink *link, const InstrumentKind *kind, int32_t count, double *values,
                InstrumentFault *fault) {
    char command[INSTRUMENT_COMMAND_SIZE];
    snprintf(command, sizeof command, "%s %d", kind->countCommand, (int)count);
    // Drained before the readings are asked for: had the count been refused, the query would run
    // with the earlier count and its full timeout.
    if (SendInstrumentCommand(link, command, fault) != 0 || DrainErrors(link, fault) != 0)
        return -1;
    char reply[INSTRUMENT_REPLY_LIMIT];
    int32_t timeoutMs = ReadingsTimeoutMs(&link->timeouts, count);
    if (QueryInstrument(link, kind->readingQuery, timeoutMs, reply, (int32_t)sizeof reply, fault) != 0 ||
        TakeReadings(kind->readingQuery, reply, count, values, fault) != 0)
        return -1;
    for (int32_t i = 0; i < count; i++) {
        // A reading equal to lowest is accepted; one below it refuses the whole set, not just that
        // reading.
        if (values[i] < kind->lowest)
            return Garbled(kind->readingQuery, reply, kind->belowLowest, fault);
    }
    return DrainErrors(link, fault);
}

// One reading a query, each after the command before it; its errors are
// told by the drain after the reading.
int ReadOneByOne(InstrumentLink *link, const InstrumentKind *kind, int32_t count, double *values,
                 InstrumentFault *fault) {
    const char *query = kind->readingQuery;
    char what[INSTRUMENT_COMMAND_SIZE + 16];
    snprintf(what, sizeof what, "the reply to %s", query);
    for (int32_t i = 0; i < count; i++) {
        // No drain follows this command, so an error it causes stays queued until the drain at the
        // end of the same pass.
        if (kind->beforeReading != nullptr && SendInstrumentCommand(link, kind->beforeReading, fault) != 0)
            return -1;
        char reply[INSTRUMENT_REPLY_LIMIT];
        // Each query is given the time of a single reading, whereas ReadCounted waits for all
        // count readings in one reply.
        if (QueryInstrument(link, query, ReadingsTimeoutMs(&link->timeouts, 1), reply, (int32_t)sizeof reply,
                            fault) != 0)
            return -1;
        if (ParseInstrumentNumber(reply, (int32_t)strlen(reply), what, &values[i], fault) != 0)
            return -1;
        if (values[i] < kind->lowest)
            return Garbled(query, reply, kind->belowLowest, fault);
        if (DrainErrors(link, fault) != 0)
            return -1;
    }
    return 0;
}

}  // namespace

int ReadInstrumentValues(InstrumentLink *link, const InstrumentKind *kind, int32_t count, double *values,
                         InstrumentFault *fault) {
    // Checked before anything is sent, and it also keeps count within the local array below.
    if (count < 1 || count > INSTRUMENT_MOST_READINGS) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_SEND, "not sent: %s takes 1 to %d readings", kind->readingQuery,
                           (int)INSTRUMENT_MOST_READINGS);
        return -1;
    }
    // Nothing is handed back but whole, judged readings.
    double read[INSTRUMENT_MOST_READINGS];
    int result = kind->countCommand != nullptr ? ReadCounted(link, kind, count, read, fault)
                                               : ReadOneByOne(link, kind, count, read, fault);
    if (result != 0)
        return -1;
    memcpy(values, read, sizeof read[0] * (size_t)count);
    return 0;
}
