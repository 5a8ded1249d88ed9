/*
 * Carries commands and replies over an open link, one line at a time. OpenInstrumentWithin fills
 * the link and marks it open, and CloseInstrument undoes that. SendLine checks the command and
 * that nothing is already waiting before it sends; QueryInstrument follows it with ReceiveLine,
 * which gathers bytes until a line end, the limit or the deadline. Bytes move through the
 * interface row held in the link's address, and a failure returns -1 with the fault filled in.
 */
#include <string.h>

#include "instruments/instrument.h"
#include "instruments/instrument_fault.h"
#include "instruments/instrument_interface.h"

// SCPI lines over whichever interface the address names: a command is one
// line, a reply is one line within a deadline for the whole of it and
// within the reply limit, and nothing comes that was not asked for.

namespace {

int Receive(InstrumentLink *link, char *buffer, int32_t size, int32_t waitMs, int32_t *got, int32_t *systemError) {
    return link->address.interface->receive(&link->channel, buffer, size, waitMs, got, systemError);
}

int Send(InstrumentLink *link, const char *bytes, int32_t length, int32_t waitMs, int32_t *systemError) {
    return link->address.interface->send(&link->channel, bytes, length, waitMs, systemError);
}

// The time bytes take on a line of a bounded rate, rounded up; 0 where
// the interface states none.
int32_t LineMs(const InstrumentLink *link, int32_t bytes) {
    int64_t rate = link->channel.bytesPerSecond;
    if (rate <= 0)
        return 0;
    // Adding rate - 1 rounds up: 10 bytes at 960 a second give 10959 / 960, so 11 ms. The product
    // is taken in 64 bits, where it cannot overflow.
    int64_t ms = ((int64_t)bytes * 1000 + rate - 1) / rate;
    return ms > INT32_MAX ? INT32_MAX : (int32_t)ms;
}

int32_t Within(int32_t waitMs, int32_t lineMs) {
    int64_t total = (int64_t)waitMs + lineMs;
    return total > INT32_MAX ? INT32_MAX : (int32_t)total;
}

void ShowCommand(const char *command, char shown[INSTRUMENT_COMMAND_SIZE + 1]) {
    ShowInstrumentText(command, strlen(command), INSTRUMENT_COMMAND_SIZE, shown);
}

// Bytes already waiting before a command goes out were never asked for: a
// reply that came too late, or an instrument talking out of turn. An
// interface that cannot tell without a transfer says nothing waits.
int CheckNothingWaiting(InstrumentLink *link, const char *shownCommand, InstrumentFault *fault) {
    char waiting[INSTRUMENT_SHOWN_REPLY];
    int32_t got = 0;
    int32_t systemError = 0;
    int result = Receive(link, waiting, (int32_t)sizeof waiting, 0, &got, &systemError);
    // With a wait of 0, a timeout is the good outcome: nothing had come. Any other result stops
    // the command from being sent.
    if (result == TRANSFER_TIMEOUT)
        return 0;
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

int SendLine(InstrumentLink *link, const char *command, InstrumentFault *fault) {
    char shownCommand[INSTRUMENT_COMMAND_SIZE + 1];
    ShowCommand(command, shownCommand);
    // This has to come before the interface is used below: open is only set once the interface is
    // known not to be null.
    if (!link->open) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_CLOSED, "%s: the link is not open", shownCommand);
        return -1;
    }
    size_t length = strlen(command);
    const char *lineEnd = link->address.interface->lineEnd;
    size_t endLength = strlen(lineEnd);
    // The command and its line end together must stay below INSTRUMENT_COMMAND_SIZE, which also
    // keeps both copies into line within bounds. A "\r\n" therefore leaves room for one character
    // less than "\n" does.
    if (length == 0 || length + endLength >= INSTRUMENT_COMMAND_SIZE) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_SEND, "not sent: a command is 1 to %d characters",
                           (int)(INSTRUMENT_COMMAND_SIZE - 1 - endLength));
        return -1;
    }
    // A line end inside the command would make two lines of it, and the replies would no longer
    // pair up with what was asked.
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)command[i];
        if (c < ' ' || c >= 0x7F) {
            SetInstrumentFault(fault, INSTRUMENT_ERR_SEND, "not sent: %s holds a control character", shownCommand);
            return -1;
        }
    }
    // Done last before sending, so that a late reply to an earlier command is not taken for the
    // answer to this one.
    if (CheckNothingWaiting(link, shownCommand, fault) != 0)
        return -1;
    char line[INSTRUMENT_COMMAND_SIZE];
    memcpy(line, command, length);
    memcpy(line + length, lineEnd, endLength);
    // line gets no '\0'; the interface is given its length instead.
    int32_t lineLength = (int32_t)(length + endLength);
    int32_t waitMs = Within(link->timeouts.replyMs, LineMs(link, lineLength));
    int32_t systemError = 0;
    int result = Send(link, line, lineLength, waitMs, &systemError);
    if (result == TRANSFER_DONE)
        return 0;
    char seconds[16];
    FormatSeconds(waitMs, seconds);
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

int ReceiveLine(InstrumentLink *link, const char *command, int32_t timeoutMs, char *reply, int32_t replySize,
                InstrumentFault *fault) {
    char shownCommand[INSTRUMENT_COMMAND_SIZE + 1];
    ShowCommand(command, shownCommand);
    // The line and its line end fit in limit bytes; reply holds the line and '\0'.
    int32_t limit = replySize < INSTRUMENT_REPLY_LIMIT ? replySize : INSTRUMENT_REPLY_LIMIT;
    // On a slow line the longest reply's own time comes on top.
    timeoutMs = Within(timeoutMs, LineMs(link, limit));
    char seconds[16];
    FormatSeconds(timeoutMs, seconds);
    // Fixed once for the whole reply, so an instrument that trickles out bytes cannot prolong the
    // wait.
    int64_t deadline = InstrumentClockMs() + timeoutMs;
    int32_t used = 0;
    for (;;) {
        // Tested before each receive, so the interface is never asked to read into a room of 0
        // bytes.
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
        // Not yet a failure: an interface may give up early, and the deadline check at the top of
        // the loop decides whether time is really up.
        if (result == TRANSFER_TIMEOUT)
            continue;
        if (result != TRANSFER_DONE) {
            ShowPartial(reply, used, partial);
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
        // Only the new bytes are searched, as the earlier ones held no line end.
        const char *end = (const char *)memchr(reply + used, '\n', (size_t)got);
        used += got;
        if (end == nullptr)
            continue;
        int32_t lineLength = (int32_t)(end - reply);
        // A reply must end exactly at its line end. "1.5\n" has lineLength 3 and used 4 and
        // passes; "1.5\n2" has used 5 and is refused, with "2" shown.
        if (lineLength + 1 < used) {
            ShowPartial(end + 1, used - lineLength - 1, partial);
            SetInstrumentFault(fault, INSTRUMENT_ERR_GARBLED, "the reply to %s went on past its line end: \"%s\"",
                               shownCommand, partial);
            return -1;
        }
        // Takes a "\r\n" ending as well: "1.5\r\n" is cut from 4 characters to 3.
        if (lineLength > 0 && reply[lineLength - 1] == '\r')
            lineLength--;
        reply[lineLength] = '\0';
        // The search stops short of the terminator just written. A NUL inside the line would make
        // the caller's string end early and hide the rest.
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

int OpenInstrumentWithin(const InstrumentAddress *address, const InstrumentTimeouts *timeouts, InstrumentLink *link,
                         InstrumentFault *fault) {
    // link is wiped before address is copied into it, so address must not point into the same
    // link.
    memset(link, 0, sizeof *link);
    link->address = *address;
    // Stands for no handle, since the 0 left by memset can be a real descriptor.
    link->channel.handle = -1;
    link->timeouts = *timeouts;
    const InstrumentInterface *interface = address->interface;
    if (interface == nullptr) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_ADDRESS, "no address read: %s", InstrumentAddressForms());
        return -1;
    }
    // An interface whose open fails leaves nothing open, so there is nothing to close; link->open
    // is still false.
    if (interface->open(address, timeouts, &link->channel, fault) != 0) {
        link->channel.handle = -1;
        return -1;
    }
    // Set before the remote command goes out, because SendLine refuses a link that is not open.
    link->open = true;
    // An instrument that must be told to take remote commands is told at once.
    if (interface->remoteCommand != nullptr && SendLine(link, interface->remoteCommand, fault) != 0) {
        // Closing does not touch the fault, so the reason from SendLine reaches the caller.
        CloseInstrument(link);
        return -1;
    }
    fault->code = INSTRUMENT_OK;
    fault->detail[0] = '\0';
    return 0;
}

void CloseInstrument(InstrumentLink *link) {
    // A second call finds open false and does not close the channel again.
    if (link->open && link->address.interface != nullptr)
        link->address.interface->close(&link->channel);
    link->open = false;
    link->channel.handle = -1;
}

int SendInstrumentCommand(InstrumentLink *link, const char *command, InstrumentFault *fault) {
    // Waits for no reply. If the command does draw one, the next command may find it waiting and
    // fail as garbled.
    return SendLine(link, command, fault);
}

int QueryInstrument(InstrumentLink *link, const char *command, int32_t timeoutMs, char *reply, int32_t replySize,
                    InstrumentFault *fault) {
    if (replySize < 1) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_TOO_LONG, "no room for a reply");
        return -1;
    }
    // From here on a failure leaves an empty string in reply, not what the buffer held before.
    reply[0] = '\0';
    if (SendLine(link, command, fault) != 0)
        return -1;
    if (ReceiveLine(link, command, timeoutMs, reply, replySize, fault) != 0) {
        // ReceiveLine may have stored part of a reply without a '\0', so it is emptied again.
        reply[0] = '\0';
        return -1;
    }
    return 0;
}

int32_t ReadingsTimeoutMs(const InstrumentTimeouts *timeouts, int32_t count) {
    // One reply time plus a reading time for each reading: with replyMs 2000 and readingMs 500, 10
    // readings get 7000 ms.
    int64_t total = (int64_t)timeouts->replyMs + (int64_t)count * timeouts->readingMs;
    return total > INT32_MAX ? INT32_MAX : (int32_t)total;
}
