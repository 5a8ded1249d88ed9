/*
 * Turns the text after "tcp:" into a host and port, connects to the first of the host's addresses
 * that accepts, and moves bytes over that socket. ParseTcp fills the address that TcpConnect later
 * resolves; TcpConnect leaves the socket in channel->handle, which receive, send and close then
 * use. A thin layer of per-system helpers at the top lets the rest read the same for winsock and
 * POSIX. Waiting is left to WaitForTransfer and SendAllWithin, and errors are sorted into transfer
 * results or, while connecting, into a worded fault.
 */
#include <stdio.h>
#include <string.h>

#include "instruments/instrument_fault.h"
#include "instruments/instrument_interface.h"

// tcp:HOST[:PORT]: a raw SCPI socket. The socket is non-blocking from the
// start, so that every wait (connect, each receive, each send) is one poll
// or select with what is left of its deadline; a peer that went away gives
// TRANSFER_CLOSED, never SIGPIPE.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Both branches of this #ifdef define the same set of names, so a helper added to one needs its
// twin in the other.
typedef SOCKET Socket;
const Socket NO_SOCKET = INVALID_SOCKET;
typedef int SocketLength;

// Holds only until the next socket call, so callers read it before they close or retry anything.
int LastSocketError() { return WSAGetLastError(); }
void CloseSocket(Socket s) { closesocket(s); }
bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
// Winsock reports a non-blocking connect under way as WSAEWOULDBLOCK, where POSIX says
// EINPROGRESS.
bool ConnectPending(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
bool Dropped(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN || error == WSAENETRESET;
}
bool Refused(int error) { return error == WSAECONNREFUSED; }
bool Unreachable(int error) { return error == WSAEHOSTUNREACH || error == WSAENETUNREACH; }
bool TimedOut(int error) { return error == WSAETIMEDOUT; }
bool Interrupted(int error) { return error == WSAEINTR; }

// Winsock once per process; a function-local static starts it exactly once.
int StartWinsock() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0 ? 0 : -1;
}

int MakeNonBlocking(Socket s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0 ? 0 : -1;
}

Socket OpenSocket(int family) { return socket(family, SOCK_STREAM, IPPROTO_TCP); }

int ReceiveSome(Socket s, char *buffer, int32_t size) { return recv(s, buffer, size, 0); }
int SendSome(Socket s, const char *bytes, int32_t length) { return send(s, bytes, length, 0); }
#else
typedef int Socket;
const Socket NO_SOCKET = -1;
typedef socklen_t SocketLength;

int LastSocketError() { return errno; }
void CloseSocket(Socket s) { close(s); }
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
bool ConnectPending(int error) { return error == EINPROGRESS; }
// EPIPE is what a send gives once the connection is shut down; with the signal suppressed it
// arrives here as an ordinary error and becomes TRANSFER_CLOSED.
bool Dropped(int error) { return error == ECONNRESET || error == EPIPE || error == ECONNABORTED || error == ENOTCONN; }
bool Refused(int error) { return error == ECONNREFUSED; }
bool Unreachable(int error) { return error == EHOSTUNREACH || error == ENETUNREACH; }
bool TimedOut(int error) { return error == ETIMEDOUT; }
bool Interrupted(int error) { return error == EINTR; }

// The flags are read first because F_SETFL replaces them all; O_NONBLOCK is added to what was set.
int MakeNonBlocking(Socket s) {
    int flags = fcntl(s, F_GETFL);
    if (flags < 0)
        return -1;
    return fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0 ? 0 : -1;
}

// The socket is marked close-on-exec so that a program started by this process does not inherit it
// and hold the connection open. Where the flag cannot go into socket() itself, a second call sets
// it.
Socket OpenSocket(int family) {
#ifdef SOCK_CLOEXEC
    Socket s = socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
#else
    Socket s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (s >= 0)
        fcntl(s, F_SETFD, FD_CLOEXEC);
#endif
#ifdef SO_NOSIGPIPE
    // Where send has no MSG_NOSIGNAL, the socket itself is told.
    if (s >= 0) {
        int on = 1;
        setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
    }
#endif
    return s;
}

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // SO_NOSIGPIPE above does its work
#endif

int ReceiveSome(Socket s, char *buffer, int32_t size) { return (int)recv(s, buffer, (size_t)size, 0); }
// Without MSG_NOSIGNAL or SO_NOSIGPIPE, a send to a closed connection would raise SIGPIPE, which
// by default ends the process.
int SendSome(Socket s, const char *bytes, int32_t length) {
    return (int)send(s, bytes, (size_t)length, MSG_NOSIGNAL);
}
#endif

Socket AsSocket(intptr_t handle) { return (Socket)handle; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The ranges are spelled out rather than taken from isalnum, so the locale cannot widen what an
// address may hold.
bool IsLetterOrDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// 1 to 65535 in decimal, no sign and no leading zero.
int ParsePort(const char *text, size_t length, int32_t *port, InstrumentFault *fault) {
    if (length == 0)
        return RefuseAddress(fault, "a port follows the colon: tcp:HOST:PORT");
    // Checked before the digits are read: five digits reach 99999 at most, so value cannot
    // overflow.
    if (length > 5)
        return RefuseAddress(fault, "a port is 1 to 65535");
    int32_t value = 0;
    for (size_t i = 0; i < length; i++) {
        if (!IsDigit(text[i]))
            return RefuseAddress(fault, "a port is written in decimal digits only");
        value = value * 10 + (text[i] - '0');
    }
    // "05025" stops here, while a lone "0" passes on to the range check and is refused there.
    if (text[0] == '0' && length > 1)
        return RefuseAddress(fault, "a port is written without leading zeros");
    if (value < 1 || value > 65535)
        return RefuseAddress(fault, "a port is 1 to 65535");
    *port = value;
    return 0;
}

// Letters, digits, '-', '_' and '.', not starting with '-' or '.'.
int CheckHostName(const char *host, size_t length, InstrumentFault *fault) {
    if (length == 0)
        return RefuseAddress(fault, "a host name or address comes after tcp:");
    if (host[0] == '-' || host[0] == '.')
        return RefuseAddress(fault, "a host name starts with a letter or a digit");
    for (size_t i = 0; i < length; i++) {
        char c = host[i];
        if (!IsLetterOrDigit(c) && c != '-' && c != '.' && c != '_')
            return RefuseAddress(fault, "a host name holds only letters, digits, '-', '_' and '.'");
    }
    return 0;
}

// Hex digits, ':' and '.' (an IPv4 tail), at least one ':', and an optional
// zone after '%' (fe80::1%eth0).
int CheckIpv6(const char *host, size_t length, InstrumentFault *fault) {
    if (length == 0)
        return RefuseAddress(fault, "the brackets hold an IPv6 address: tcp:[::1]:5025");
    // zone equal to length means there is no '%'; both zone checks below then fall through.
    size_t zone = length;
    bool colon = false;
    for (size_t i = 0; i < length; i++) {
        char c = host[i];
        if (c == '%') {
            // What follows '%' is an interface name, not hex, so the address scan stops here and
            // the last loop checks the rest by its own rule.
            zone = i;
            break;
        }
        if (c == ':')
            colon = true;
        else if (!IsHexDigit(c) && c != '.')
            return RefuseAddress(fault, "the brackets hold an IPv6 address: tcp:[::1]:5025");
    }
    if (!colon)
        return RefuseAddress(fault, "the brackets hold an IPv6 address: tcp:[::1]:5025");
    // In "fe80::1%" the '%' is at 7 and the length is 8, so the zone is empty and refused. With
    // "fe80::1%eth0" the length is 12 and the check goes on from index 8.
    if (zone + 1 == length)
        return RefuseAddress(fault, "an IPv6 zone after '%' is a name");
    for (size_t i = zone + 1; i < length; i++) {
        char c = host[i];
        if (!IsLetterOrDigit(c) && c != '-' && c != '_' && c != '.')
            return RefuseAddress(fault, "an IPv6 zone after '%' is a name");
    }
    return 0;
}

// Splits the text into host and optional port, and writes to *address only after both have passed,
// so a refused text leaves it as it was.
int ParseTcp(const char *rest, InstrumentAddress *address, InstrumentFault *fault) {
    const char *host = rest;
    size_t hostLength = 0;
    const char *afterHost = nullptr;
    if (rest[0] == '[') {
        const char *close = strchr(rest, ']');
        if (close == nullptr)
            return RefuseAddress(fault, "an IPv6 address opened with '[' is closed with ']'");
        host = rest + 1;
        // For "[::1]:5025" the ']' is at 4 and host starts at 1, giving length 3; afterHost then
        // points at ":5025".
        hostLength = (size_t)(close - host);
        if (CheckIpv6(host, hostLength, fault) != 0)
            return -1;
        afterHost = close + 1;
        if (afterHost[0] != '\0' && afterHost[0] != ':')
            return RefuseAddress(fault, "only :PORT may follow an IPv6 address's ']'");
    } else {
        const char *colon = strchr(rest, ':');
        // With two colons there is no telling where an unbracketed IPv6 address ends and a port
        // begins, so the text is refused rather than guessed at.
        if (colon != nullptr && strchr(colon + 1, ':') != nullptr)
            return RefuseAddress(fault, "an IPv6 address goes in brackets: tcp:[::1]:5025");
        hostLength = colon != nullptr ? (size_t)(colon - rest) : strlen(rest);
        if (CheckHostName(host, hostLength, fault) != 0)
            return -1;
        afterHost = rest + hostLength;
    }
    // Stays as it is when nothing follows the host. A colon with nothing after it is refused by
    // ParsePort instead of falling back to this.
    int32_t port = INSTRUMENT_DEFAULT_PORT;
    if (afterHost[0] == ':' && ParsePort(afterHost + 1, strlen(afterHost + 1), &port, fault) != 0)
        return -1;
    memcpy(address->host, host, hostLength);
    address->host[hostLength] = '\0';
    address->port = port;
    return 0;
}

// The reason a connection was not made, in the library's own words (the
// same on every system).
void DescribeConnectFailure(int error, bool waitedOut, int32_t timeoutMs, InstrumentFault *fault) {
    char seconds[16];
    FormatSeconds(timeoutMs, seconds);
    // waitedOut comes first because a wait that ran out sets no error of its own, and the code
    // passed along may be left from an earlier call.
    if (waitedOut || TimedOut(error))
        SetInstrumentFault(fault, INSTRUMENT_ERR_CONNECT, "no answer within %s s", seconds);
    else if (Refused(error))
        SetInstrumentFault(fault, INSTRUMENT_ERR_CONNECT, "connection refused");
    else if (Unreachable(error))
        SetInstrumentFault(fault, INSTRUMENT_ERR_CONNECT, "the network or the host is unreachable");
    else if (Dropped(error))
        SetInstrumentFault(fault, INSTRUMENT_ERR_CONNECT, "reset by the instrument as it was made");
    else
        SetInstrumentFault(fault, INSTRUMENT_ERR_CONNECT, "system error %d", error);
}

// One address of the host's: 0 with the socket connected, or -1 with the
// reason in *fault.
int ConnectOne(const addrinfo *entry, int32_t timeoutMs, Socket *connected, InstrumentFault *fault) {
    Socket s = OpenSocket(entry->ai_family);
    if (s == NO_SOCKET || MakeNonBlocking(s) != 0) {
        // The error is described before the socket is closed, since closing may replace it. The
        // failure paths below keep the same order.
        DescribeConnectFailure(LastSocketError(), false, timeoutMs, fault);
        if (s != NO_SOCKET)
            CloseSocket(s);
        return -1;
    }
    // The deadline is fixed before connect, so time spent in the call and in repeated waits comes
    // out of the same timeout.
    int64_t deadline = InstrumentClockMs() + timeoutMs;
    // A non-blocking connect may also succeed at once, as it can on the local host; the wait is
    // then skipped.
    if (connect(s, entry->ai_addr, (SocketLength)entry->ai_addrlen) != 0) {
        int error = LastSocketError();
        if (!ConnectPending(error)) {
            DescribeConnectFailure(error, false, timeoutMs, fault);
            CloseSocket(s);
            return -1;
        }
        int ready = 0;
        // WaitForTransfer may give 0 early after a signal, so only a spent deadline ends the loop
        // with ready still 0. That is how the timeout is told from a failed wait (-1) below.
        while (ready == 0) {
            int32_t left = RemainingMs(deadline);
            if (left == 0)
                break;
            ready = WaitForTransfer((intptr_t)s, true, left);
        }
        if (ready != 1) {
            DescribeConnectFailure(LastSocketError(), ready == 0, timeoutMs, fault);
            CloseSocket(s);
            return -1;
        }
        // Ready to write means only that the attempt is over. SO_ERROR tells how it ended: 0 for
        // connected, otherwise the reason.
        int pending = 0;
        SocketLength size = sizeof pending;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, (char *)&pending, &size) != 0 || pending != 0) {
            // pending is still 0 if getsockopt itself failed, and the reason is then that call's
            // own error.
            DescribeConnectFailure(pending != 0 ? pending : LastSocketError(), false, timeoutMs, fault);
            CloseSocket(s);
            return -1;
        }
    }
    // A command and the query after it go out at once, not held for the
    // first one's acknowledgement.
    int on = 1;
    // The result is not looked at: the connection works without this option, only with more delay.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char *)&on, sizeof on);
    *connected = s;
    return 0;
}

// Resolves the host and tries its addresses in the order given. On failure *fault tells of the
// last address tried. On success it may still hold the reason an earlier address failed, so go by
// the return value.
int TcpConnect(const InstrumentAddress *address, const InstrumentTimeouts *timeouts, InterfaceChannel *channel,
               InstrumentFault *fault) {
    int32_t timeoutMs = timeouts->connectMs;
#ifdef _WIN32
    // The outcome is kept for the life of the process: a failed start is reported again on later
    // connects, not retried.
    static const int started = StartWinsock();
    if (started != 0) {
        SetInstrumentFault(fault, INSTRUMENT_ERR_CONNECT, "the sockets of Windows did not start");
        return -1;
    }
#endif
    // Room for five digits and the terminator; ParsePort lets no longer port through.
    char port[8];
    snprintf(port, sizeof port, "%d", (int)address->port);
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    // Both IPv4 and IPv6 addresses are asked for, and ConnectOne opens each socket in the family
    // of its entry.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The port is already a number, so no service name is looked up.
    hints.ai_flags = AI_NUMERICSERV;
    if (strchr(address->host, ':') != nullptr)
        hints.ai_flags |= AI_NUMERICHOST;  // it came in brackets: an address, never a name
    addrinfo *found = nullptr;
    int looked = getaddrinfo(address->host, port, &hints, &found);
    if (looked != 0 || found == nullptr) {
        char host[INSTRUMENT_SHOWN_REPLY + 1];
        ShowInstrumentText(address->host, strlen(address->host), INSTRUMENT_SHOWN_REPLY, host);
        bool unknown = looked == EAI_NONAME;
#ifdef EAI_NODATA
        unknown = unknown || looked == EAI_NODATA;  // the name is known but has no address
#endif
        if (unknown)
            SetInstrumentFault(fault, INSTRUMENT_ERR_CONNECT, "no such host: %s", host);
        else if (looked == EAI_AGAIN)
            SetInstrumentFault(fault, INSTRUMENT_ERR_CONNECT, "the name %s could not be looked up now (no name server answered)",
                               host);
        else
            SetInstrumentFault(fault, INSTRUMENT_ERR_CONNECT, "the name %s could not be looked up (code %d)", host,
                               looked);
        if (found != nullptr)
            freeaddrinfo(found);
        return -1;
    }
    // Each of the host's addresses in turn, each with the whole timeout.
    int result = -1;
    // The loop ends at the first connection. A host with three silent addresses and a timeout of
    // 2000 ms takes about 6 s to fail, beyond the lookup, which has no limit here.
    for (const addrinfo *entry = found; entry != nullptr && result != 0; entry = entry->ai_next) {
        Socket s = NO_SOCKET;
        if (ConnectOne(entry, timeoutMs, &s, fault) == 0) {
            // From here the channel owns the socket, and TcpClose releases it.
            channel->handle = (intptr_t)s;
            result = 0;
        }
    }
    freeaddrinfo(found);
    return result;
}

// Makes one wait and one read, so it may return fewer bytes than size; putting a whole reply
// together is the caller's work. *got is 0 for each result but TRANSFER_DONE.
int TcpReceive(const InterfaceChannel *channel, char *buffer, int32_t size, int32_t waitMs, int32_t *got,
               int32_t *systemError) {
    intptr_t handle = channel->handle;
    *got = 0;
    Socket s = AsSocket(handle);
    int ready = WaitForTransfer(handle, false, waitMs);
    if (ready < 0) {
        *systemError = LastSocketError();
        return TRANSFER_FAILED;
    }
    if (ready == 0)
        return TRANSFER_TIMEOUT;
    int n = ReceiveSome(s, buffer, size);
    if (n > 0) {
        *got = n;
        return TRANSFER_DONE;
    }
    // A read of 0 bytes is the peer's orderly close, not an empty reply.
    if (n == 0)
        return TRANSFER_CLOSED;
    int error = LastSocketError();
    // A socket reported ready can still have nothing to read, and a signal can cut the call short.
    // Neither harms the connection.
    if (WouldBlock(error) || Interrupted(error))
        return TRANSFER_TIMEOUT;  // the caller waits again with what is left
    if (Dropped(error))
        return TRANSFER_CLOSED;
    *systemError = error;
    return TRANSFER_FAILED;
}

// One attempt for SendAllWithin, which calls it once the socket is ready to write and moves on by
// *sent.
int TcpSendSome(intptr_t handle, const char *bytes, int32_t length, int32_t *sent, int32_t *systemError) {
    *sent = 0;
    int n = SendSome(AsSocket(handle), bytes, length);
    if (n > 0) {
        *sent = n;
        return TRANSFER_DONE;
    }
    int error = LastSocketError();
    // Reported as done with *sent at 0, because SendAllWithin ends on any other result; this way
    // it waits again within its deadline.
    if (n < 0 && (WouldBlock(error) || Interrupted(error)))
        return TRANSFER_DONE;
    if (Dropped(error))
        return TRANSFER_CLOSED;
    *systemError = error;
    return TRANSFER_FAILED;
}

// On a timeout or failure part of the bytes may already have gone out, and the result does not say
// how many.
int TcpSend(const InterfaceChannel *channel, const char *bytes, int32_t length, int32_t waitMs,
            int32_t *systemError) {
    return SendAllWithin(channel->handle, bytes, length, waitMs, TcpSendSome, systemError);
}

// channel->handle keeps its old value, so close a channel once and do not use it afterwards.
void TcpClose(InterfaceChannel *channel) { CloseSocket(AsSocket(channel->handle)); }

}  // namespace

// The row that FindInstrumentInterface returns for the scheme "tcp". The entries go by position
// and must keep the order of InstrumentInterface's fields. Unlike the serial row, it has a bare
// "\n" and no "SYST:REM" command.
const InstrumentInterface TCP_INTERFACE = {"tcp", "tcp:HOST[:PORT]", ParseTcp, TcpConnect, TcpReceive, TcpSend,
                                           TcpClose, "\n", nullptr};
