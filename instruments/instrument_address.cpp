/*
 * Checks the text of an instrument address and splits it into the fields of InstrumentAddress.
 * ParseInstrumentAddress first tests the length and characters of the whole text, then the prefix
 * decides whether ParseTcp or ParseUsbtmc reads the rest. ParseTcp finds where the host ends, has
 * it checked as a name or as a bracketed IPv6 address, and then has the port read. A refusal goes
 * through Refuse, whose -1 is passed up to the caller. Nothing is resolved or opened here.
 */
#include "instruments/instrument.h"

#include <string.h>

#include "instruments/instrument_fault.h"

// tcp:HOST[:PORT] or usbtmc:/PATH, read strictly: whatever is not plainly
// one of them is refused with its reason, never guessed at.

namespace {

const char TCP_PREFIX[] = "tcp:";
const char USBTMC_PREFIX[] = "usbtmc:";

bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsLetterOrDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Returns -1 so that a check can set the fault and leave in one statement.
int Refuse(InstrumentFault *fault, const char *reason) {
    SetInstrumentFault(fault, INSTRUMENT_ERR_ADDRESS, "%s", reason);
    return -1;
}

// 1 to 65535 in decimal, no sign and no leading zero.
int ParsePort(const char *text, size_t length, int32_t *port, InstrumentFault *fault) {
    if (length == 0)
        return Refuse(fault, "a port follows the colon: tcp:HOST:PORT");
    // Five digits at most keep value at 99999 or below in the loop, so it cannot overflow before
    // the range is tested.
    if (length > 5)
        return Refuse(fault, "a port is 1 to 65535");
    int32_t value = 0;
    for (size_t i = 0; i < length; i++) {
        if (!IsDigit(text[i]))
            return Refuse(fault, "a port is written in decimal digits only");
        value = value * 10 + (text[i] - '0');
    }
    // Tested after the loop so that a non-digit is named first. A lone "0" passes here and is
    // refused by the range check below, while "080" stops here.
    if (text[0] == '0' && length > 1)
        return Refuse(fault, "a port is written without leading zeros");
    if (value < 1 || value > 65535)
        return Refuse(fault, "a port is 1 to 65535");
    *port = value;
    return 0;
}

// Letters, digits, '-', '_' and '.', not starting with '-' or '.'.
int CheckHostName(const char *host, size_t length, InstrumentFault *fault) {
    if (length == 0)
        return Refuse(fault, "a host name or address comes after tcp:");
    // host is not ended by '\0' at length when a port follows, so the checks go by length and
    // never by a terminator.
    if (host[0] == '-' || host[0] == '.')
        return Refuse(fault, "a host name starts with a letter or a digit");
    for (size_t i = 0; i < length; i++) {
        char c = host[i];
        if (!IsLetterOrDigit(c) && c != '-' && c != '.' && c != '_')
            return Refuse(fault, "a host name holds only letters, digits, '-', '_' and '.'");
    }
    return 0;
}

// Hex digits, ':' and '.' (an IPv4 tail), at least one ':', and an optional
// zone after '%' (fe80::1%eth0).
int CheckIpv6(const char *host, size_t length, InstrumentFault *fault) {
    if (length == 0)
        return Refuse(fault, "the brackets hold an IPv6 address: tcp:[::1]:5025");
    // Without a '%' zone stays at length, which makes both zone checks below pass over: zone + 1
    // is then past length and the last loop does not run.
    size_t zone = length;
    bool colon = false;
    for (size_t i = 0; i < length; i++) {
        char c = host[i];
        if (c == '%') {
            zone = i;
            break;
        }
        if (c == ':')
            colon = true;
        else if (!IsHexDigit(c) && c != '.')
            return Refuse(fault, "the brackets hold an IPv6 address: tcp:[::1]:5025");
    }
    if (!colon)
        return Refuse(fault, "the brackets hold an IPv6 address: tcp:[::1]:5025");
    // For "fe80::1%eth0" zone is 7 and length 12, so indexes 8 to 11 are checked as the name; for
    // "fe80::1%" zone + 1 equals length and the empty name is refused.
    if (zone + 1 == length)
        return Refuse(fault, "an IPv6 zone after '%' is a name");
    for (size_t i = zone + 1; i < length; i++) {
        char c = host[i];
        if (!IsLetterOrDigit(c) && c != '-' && c != '_' && c != '.')
            return Refuse(fault, "an IPv6 zone after '%' is a name");
    }
    return 0;
}

// rest is the text after "tcp:". The address is written only after both host and port have passed.
// For "meter:5025" hostLength is 5 and afterHost points at ":5025".
int ParseTcp(const char *rest, InstrumentAddress *address, InstrumentFault *fault) {
    const char *host = rest;
    size_t hostLength = 0;
    const char *afterHost = nullptr;
    if (rest[0] == '[') {
        const char *close = strchr(rest, ']');
        if (close == nullptr)
            return Refuse(fault, "an IPv6 address opened with '[' is closed with ']'");
        host = rest + 1;
        hostLength = (size_t)(close - host);
        if (CheckIpv6(host, hostLength, fault) != 0)
            return -1;
        afterHost = close + 1;
        if (afterHost[0] != '\0' && afterHost[0] != ':')
            return Refuse(fault, "only :PORT may follow an IPv6 address's ']'");
    } else {
        // One colon parts host and port. Two or more can only be meant as a bare IPv6 address,
        // where the last group and a port could not be told apart, so brackets are demanded.
        const char *colon = strchr(rest, ':');
        if (colon != nullptr && strchr(colon + 1, ':') != nullptr)
            return Refuse(fault, "an IPv6 address goes in brackets: tcp:[::1]:5025");
        hostLength = colon != nullptr ? (size_t)(colon - rest) : strlen(rest);
        if (CheckHostName(host, hostLength, fault) != 0)
            return -1;
        afterHost = rest + hostLength;
    }
    int32_t port = INSTRUMENT_DEFAULT_PORT;
    // Without a colon the default port stands. A colon with nothing after it reaches ParsePort
    // with length 0 and is refused.
    if (afterHost[0] == ':' && ParsePort(afterHost + 1, strlen(afterHost + 1), &port, fault) != 0)
        return -1;
    address->transport = INSTRUMENT_TCP;
    // The host always fits with its '\0': it is part of a text already held to 255 characters, and
    // the array has 256.
    memcpy(address->host, host, hostLength);
    address->host[hostLength] = '\0';
    address->port = port;
    return 0;
}

// Only the leading '/' is tested here; the length and characters were checked by the caller, which
// is also why the copy needs no bound of its own.
int ParseUsbtmc(const char *path, InstrumentAddress *address, InstrumentFault *fault) {
    if (path[0] != '/')
        return Refuse(fault, "usbtmc: takes the device's absolute path: usbtmc:/dev/usbtmc0");
    address->transport = INSTRUMENT_USBTMC;
    memcpy(address->path, path, strlen(path) + 1);
    return 0;
}

}  // namespace

// Leaves the address either completely filled or all zero, and the fault either cleared or set.
int ParseInstrumentAddress(const char *text, InstrumentAddress *address, InstrumentFault *fault) {
    memset(address, 0, sizeof *address);
    if (text == nullptr || text[0] == '\0')
        return Refuse(fault, "no address given: tcp:HOST[:PORT] or usbtmc:PATH");
    // strnlen stops at the array's size, so an overlong text is not read to its end. The later
    // strlen and strchr calls rely on this check.
    size_t length = strnlen(text, INSTRUMENT_ADDRESS_SIZE);
    if (length >= INSTRUMENT_ADDRESS_SIZE)
        return Refuse(fault, "an address is at most 255 characters");
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        // Runs before either parser, so that no host, zone or path can carry a space, a line end
        // or a byte outside ASCII.
        if (c <= ' ' || c >= 0x7F)
            return Refuse(fault, "an address holds no spaces, control characters or non-ASCII characters");
    }
    memcpy(address->text, text, length + 1);
    int result = -1;
    if (StartsWith(text, TCP_PREFIX))
        result = ParseTcp(text + strlen(TCP_PREFIX), address, fault);
    else if (StartsWith(text, USBTMC_PREFIX))
        result = ParseUsbtmc(text + strlen(USBTMC_PREFIX), address, fault);
    else
        result = Refuse(fault, "an address is tcp:HOST[:PORT] or usbtmc:PATH");
    if (result != 0) {
        memset(address, 0, sizeof *address);  // nothing half-read is left to use
        return -1;
    }
    fault->code = INSTRUMENT_OK;
    fault->detail[0] = '\0';
    return 0;
}
