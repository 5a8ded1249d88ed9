/*
 * Carries commands and replies over an open link, whichever transport lies beneath it.
 * QueryInstrument sends through SendLine, which first makes sure that no stray bytes are waiting,
 * and then gathers the reply with ReceiveLine until its line end. Receive and Send choose the
 * transport's routine, and their TRANSFER_ results become faults here. A link must be opened
 * first, since its handle, timeouts and open flag steer the later calls.
 */
#include <string.h>

#include "instruments/instrument.h"
#include "instruments/instrument_fault.h"
#include "instruments/instrument_transport.h"

// SCPI lines over a transport: a command is one line, a reply is one line
// within a deadline for the whole of it and within the reply limit, and
// nothing comes that was not asked for.

namespace {

// Passes on whatever part of a reply the transport has, which may be less than a line; ReceiveLine
// puts the parts together.
int Receive(InstrumentLink *link, char *buffer, int32_t size, int32_t waitMs, int32_t *got, int32_t *systemError) {
    if (link->address.transport == INSTRUMENT_USBTMC)
        return UsbtmcReceive(link->handle, link->driverTimed, buffer, size, waitMs, got, systemError);
    return TcpReceive(link->handle, buffer, size, waitMs, got, systemError);
}

int Send(InstrumentLink *link, const char *bytes, int32_t length, int32_t waitMs, int32_t *systemError) {
    if (link->address.transport == INSTRUMENT_USBTMC)
        return UsbtmcSend(link->handle, link->driverTimed, bytes, length, waitMs, systemError);
    return TcpSend(link->handle, bytes, length, waitMs, systemError);
}

// Commands are quoted in faults even when they are refused, so they are escaped before anything
// checks them.
void ShowCommand(const char *command, char shown[INSTRUMENT_COMMAND_SIZE + 1]) {
    ShowInstrumentText(command, strlen(command), INSTRUMENT_COMMAND_SIZE, shown);
}

// Bytes already waiting before a command goes out were never asked for: a
// reply that came too late, or an instrument talking out of turn. The
// usbtmc driver cannot be asked without a transfer, so it is not.
int CheckNothingWaiting(InstrumentLink *link, const char *shownCommand, InstrumentFault *fault) {
    if (link->address.transport == INSTRUMENT_USBTMC && link->driverTimed)
        return 0;
    char waiting[INSTRUMENT_SHOWN_REPLY];
    int32_t got = 0;
    int32_t systemError = 0;
    // A wait of 0 only looks at what has already arrived, so a quiet link costs no time.
    int result = Receive(link, waiting, (int32_t)sizeof waiting, 0, &got, &systemError);
    // Nothing waiting is the good case here, unlike in ReceiveLine.
    if (result == TRANSFER_TIMEOUT)
        return 0;
    // Going on would let these bytes be taken for the reply to the next query, and each later
    // reply would then be one command behind.
    if (result == TRANSFER_DONE) {
        char shown[INSTRUMENT_SHOWN_REPLY + 1];
        ShowInstrumentText(waiting, (size_t)got, INSTRUMENT_SHOWN_REPLY, shown);
        SetInstrumentFault(fault, INSTRUMENT_ERR_GARBLED, "\"%s\" came unasked before %s", shown, shownCommand);
    } else if (result == TRANSFER_CLOSED) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_CLOSED, "before %s was sent", shownCommand);
    } else {
        SetInstrumentFault(fault, INSTRUMENT_ERR_CLOSED, "before %s was sent: system error %d", shownCommand,
                           (int)systemError);
    }
    return -1;
}

// Checks the link, the length and the characters before it touches the transport, so a refused
// command has sent nothing.
int SendLine(InstrumentLink *link, const char *command, InstrumentFault *fault) {
    char shownCommand[INSTRUMENT_COMMAND_SIZE + 1];
    ShowCommand(command, shownCommand);
    if (!link->open) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_CLOSED, "%s: the link is not open", shownCommand);
        return -1;
    }
    size_t length = strlen(command);
    // The longest command is 126 characters, which with its '\n' makes 127 bytes in the 128-byte
    // line.
    if (length == 0 || length + 1 >= INSTRUMENT_COMMAND_SIZE) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_SEND, "not sent: a command is 1 to %d characters",
                           INSTRUMENT_COMMAND_SIZE - 2);
        return -1;
    }
    // A '\n' inside the command would reach the instrument as two commands, and the replies would
    // no longer match the queries.
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)command[i];
        if (c < ' ' || c >= 0x7F) {
            SetInstrumentFault(fault, INSTRUMENT_ERR_SEND, "not sent: %s holds a control character", shownCommand);
            return -1;
        }
    }
    if (CheckNothingWaiting(link, shownCommand, fault) != 0)
        return -1;
    char line[INSTRUMENT_COMMAND_SIZE];
    memcpy(line, command, length);
    line[length] = '\n';
    int32_t systemError = 0;
    // line has no '\0'; the length passed on covers the command and its '\n'.
    int result = Send(link, line, (int32_t)(length + 1), link->timeouts.replyMs, &systemError);
    if (result == TRANSFER_DONE)
        return 0;
    char seconds[16];
    FormatSeconds(link->timeouts.replyMs, seconds);
    // A command not taken in time counts as a sending fault, so INSTRUMENT_ERR_TIMEOUT from a
    // query means that the reply was late.
    if (result == TRANSFER_TIMEOUT)
        SetInstrumentFault(fault, INSTRUMENT_ERR_SEND, "%s not taken within %s s", shownCommand, seconds);
    else if (result == TRANSFER_CLOSED)
        SetInstrumentFault(fault, INSTRUMENT_ERR_CLOSED, "while sending %s", shownCommand);
    else
        SetInstrumentFault(fault, INSTRUMENT_ERR_SEND, "%s: system error %d", shownCommand, (int)systemError);
    return -1;
}

// What came of a reply that did not end in time or in the limit.
void ShowPartial(const char *reply, int32_t used, char shown[INSTRUMENT_SHOWN_REPLY + 1]) {
    ShowInstrumentText(reply, (size_t)used, INSTRUMENT_SHOWN_REPLY, shown);
}

// Gathers the reply straight into the caller's buffer, with used counting the bytes so far. A
// return of 0 means exactly one line arrived, ended in reply by '\0'. On failure reply may hold a
// part without an end, which QueryInstrument clears.
int ReceiveLine(InstrumentLink *link, const char *command, int32_t timeoutMs, char *reply, int32_t replySize,
                InstrumentFault *fault) {
    char shownCommand[INSTRUMENT_COMMAND_SIZE + 1];
    ShowCommand(command, shownCommand);
    char seconds[16];
    FormatSeconds(timeoutMs, seconds);
    // The line and its line end fit in limit bytes; reply holds the line and '\0'.
    int32_t limit = replySize < INSTRUMENT_REPLY_LIMIT ? replySize : INSTRUMENT_REPLY_LIMIT;
    // Set once, before the first part, so an instrument that sends a byte now and then cannot
    // stretch the wait.
    int64_t deadline = InstrumentClockMs() + timeoutMs;
    int32_t used = 0;
    for (;;) {
        // Tested before receiving, so that Receive is never asked for 0 bytes. With a replySize of
        // 64, a line of 63 characters and its '\n' still fits, and the '\0' later takes the place
        // of the '\n'.
        if (used == limit) {
            SetInstrumentFault(fault, INSTRUMENT_ERR_TOO_LONG, "the reply to %s passed %d bytes without a line end",
                               shownCommand, (int)limit);
            return -1;
        }
        int32_t left = RemainingMs(deadline);
        char partial[INSTRUMENT_SHOWN_REPLY + 1];
        if (left == 0) {
            if (used == 0) {
                SetInstrumentFault(fault, INSTRUMENT_ERR_TIMEOUT, "%s s for %s", seconds, shownCommand);
            } else {
                ShowPartial(reply, used, partial);
                SetInstrumentFault(fault, INSTRUMENT_ERR_TIMEOUT, "%s s for %s; it sent \"%s\" without a line end",
                                   seconds, shownCommand, partial);
            }
            return -1;
        }
        int32_t got = 0;
        int32_t systemError = 0;
        int result = Receive(link, reply + used, limit - used, left, &got, &systemError);
        // The top of the loop decides whether the deadline has really passed and words the fault,
        // so a wait that ended slightly early is simply resumed.
        if (result == TRANSFER_TIMEOUT)
            continue;
        if (result != TRANSFER_DONE) {
            ShowPartial(reply, used, partial);
            // A part already received says more than the kind of break, so it is quoted whether
            // the link was closed or failed.
            if (used > 0)
                SetInstrumentFault(fault, INSTRUMENT_ERR_CLOSED, "after \"%s\" of the reply to %s, before its line end",
                                   partial, shownCommand);
            else if (result == TRANSFER_CLOSED)
                SetInstrumentFault(fault, INSTRUMENT_ERR_CLOSED, "while waiting for the reply to %s", shownCommand);
            else
                SetInstrumentFault(fault, INSTRUMENT_ERR_CLOSED, "while waiting for the reply to %s: system error %d",
                                   shownCommand, (int)systemError);
            return -1;
        }
        // Only the new bytes are searched, as the earlier ones held no line end. This has to come
        // before used moves on.
        const char *end = (const char *)memchr(reply + used, '\n', (size_t)got);
        used += got;
        if (end == nullptr)
            continue;
        int32_t lineLength = (int32_t)(end - reply);
        // For "1.5\nX" lineLength is 3 and used is 5, so one byte follows the line end. It is
        // refused here because it would otherwise be lost with this buffer.
        if (lineLength + 1 < used) {
            ShowPartial(end + 1, used - lineLength - 1, partial);
            SetInstrumentFault(fault, INSTRUMENT_ERR_GARBLED, "the reply to %s went on past its line end: \"%s\"",
                               shownCommand, partial);
            return -1;
        }
        if (lineLength > 0 && reply[lineLength - 1] == '\r')
            lineLength--;
        reply[lineLength] = '\0';
        // The reply is handed back as a C string, so a NUL inside it would silently hide the rest
        // of the line from the caller.
        if (memchr(reply, '\0', (size_t)lineLength) != nullptr) {
            ShowPartial(reply, lineLength, partial);
            SetInstrumentFault(fault, INSTRUMENT_ERR_GARBLED, "the reply to %s holds a NUL byte: \"%s\"", shownCommand,
                               partial);
            return -1;
        }
        return 0;
    }
}

}  // namespace

int OpenInstrument(const InstrumentAddress *address, InstrumentLink *link, InstrumentFault *fault) {
    InstrumentTimeouts timeouts;
    timeouts.connectMs = INSTRUMENT_CONNECT_TIMEOUT_MS;
    timeouts.replyMs = INSTRUMENT_REPLY_TIMEOUT_MS;
    timeouts.readingMs = INSTRUMENT_READING_TIMEOUT_MS;
    return OpenInstrumentWithin(address, &timeouts, link, fault);
}

// Copies the address and timeouts into the link, so the caller's own need not outlive the call.
// After a failure the link is closed with handle -1 and may still be given to CloseInstrument.
int OpenInstrumentWithin(const InstrumentAddress *address, const InstrumentTimeouts *timeouts, InstrumentLink *link,
                         InstrumentFault *fault) {
    memset(link, 0, sizeof *link);
    link->address = *address;
    link->handle = -1;
    link->timeouts = *timeouts;
    intptr_t handle = -1;
    int result = -1;
    if (address->transport == INSTRUMENT_TCP)
        result = TcpConnect(address, timeouts->connectMs, &handle, fault);
    else if (address->transport == INSTRUMENT_USBTMC)
        result = UsbtmcOpen(address, timeouts->replyMs, &handle, &link->driverTimed, fault);
    else
        SetInstrumentFault(fault, INSTRUMENT_ERR_ADDRESS, "an address is tcp:HOST[:PORT] or usbtmc:PATH");
    if (result != 0)
        return -1;
    // The handle and the open flag are set together and only on success, so open always goes with
    // a handle the transport gave.
    link->handle = handle;
    link->open = true;
    fault->code = INSTRUMENT_OK;
    fault->detail[0] = '\0';
    return 0;
}

// Relies on the open flag, so the link must have been through an open call, even a failed one. A
// second call closes nothing.
void CloseInstrument(InstrumentLink *link) {
    if (link->open) {
        if (link->address.transport == INSTRUMENT_USBTMC)
            UsbtmcClose(link->handle);
        else
            TcpClose(link->handle);
    }
    link->open = false;
    link->handle = -1;
}

int SendInstrumentCommand(InstrumentLink *link, const char *command, InstrumentFault *fault) {
    return SendLine(link, command, fault);
}

int QueryInstrument(InstrumentLink *link, const char *command, int32_t timeoutMs, char *reply, int32_t replySize,
                    InstrumentFault *fault) {
    if (replySize < 1) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_TOO_LONG, "no room for a reply");
        return -1;
    }
    // reply is an empty string whenever the query fails from here on, so a caller never finds an
    // old or partial answer in it.
    reply[0] = '\0';
    if (SendLine(link, command, fault) != 0)
        return -1;
    if (ReceiveLine(link, command, timeoutMs, reply, replySize, fault) != 0) {
        reply[0] = '\0';
        return -1;
    }
    return 0;
}

// With the default timeouts, 10 readings get 5000 + 10 × 500 = 10000 ms. The sum is made in 64
// bits and capped, since a large count could pass the 32-bit range.
int32_t ReadingsTimeoutMs(const InstrumentTimeouts *timeouts, int32_t count) {
    int64_t total = (int64_t)timeouts->replyMs + (int64_t)count * timeouts->readingMs;
    return total > INT32_MAX ? INT32_MAX : (int32_t)total;
}
