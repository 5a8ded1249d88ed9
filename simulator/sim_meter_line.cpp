/*
 * Opens a terminal line, a new pseudo-terminal or an existing device, and moves bytes over it
 * without blocking. Opening gives a descriptor that the read, write and close calls then take; for
 * a pseudo-terminal it is the master, while the terminal side stays open in g_held until the line
 * is closed. As g_held is one for the whole process, one line at a time is to be open. On Windows
 * opening is refused and the other calls do nothing.
 */
#include "simulator/sim_meter_line.h"

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace vsim {

#ifdef _WIN32

MeterSocket OpenMeterLine(const std::string &, std::string *, std::string *problem) {
    *problem = "a serial line is served on Linux only; here --listen HOST:PORT";
    return NO_METER_SOCKET;
}

void CloseMeterLine(MeterSocket) {}

long ReadLineBytes(MeterSocket, char *, size_t) { return 0; }

long WriteLineBytes(MeterSocket, const char *, size_t) { return 0; }

#else

namespace {

// The pseudo-terminal's side the server holds, so that the line outlives
// each client.
int g_held = -1;

// Raw bytes both ways, 8N1, no flow control; the speed as the port has it
// (a pseudo-terminal has none), which stty sets on a real one.
bool SetRaw(int fd) {
    termios line;
    if (tcgetattr(fd, &line) != 0)
        return false;
    cfmakeraw(&line);
    // CLOCAL ignores the modem control lines, so a cable without carrier detect still works; CREAD
    // turns the receiver on.
    line.c_cflag |= CLOCAL | CREAD;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &line) == 0;
}

std::string ErrorText() { return strerror(errno); }

// Callers build the message, errno's text included, before this runs, so close() cannot change the
// reason reported.
MeterSocket Fail(int fd, std::string *problem, const std::string &what) {
    *problem = what;
    if (fd >= 0)
        close(fd);
    return NO_METER_SOCKET;
}

}  // namespace

MeterSocket OpenMeterLine(const std::string &line, std::string *where, std::string *problem) {
    if (line == METER_LINE_PTY) {
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The terminal side cannot be opened until grantpt and unlockpt have both succeeded on the
        // master.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return Fail(master, problem, "no pseudo-terminal: " + ErrorText());
        const char *name = ptsname(master);
        if (name == nullptr)
            return Fail(master, problem, "no pseudo-terminal's name: " + ErrorText());
        *where = name;
        g_held = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (g_held < 0 || !SetRaw(g_held))
            return Fail(master, problem, "the pseudo-terminal " + *where + " cannot be set: " + ErrorText());
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        return master;
    }
    // O_NOCTTY keeps the port from becoming the server's controlling terminal, and O_NONBLOCK
    // keeps open() from waiting for a carrier.
    int fd = open(line.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Fail(fd, problem, line + ": " + ErrorText());
    if (!isatty(fd))
        return Fail(fd, problem, line + ": not a serial port (it has no line settings)");
    if (!SetRaw(fd))
        return Fail(fd, problem, line + ": its line cannot be set: " + ErrorText());
    tcflush(fd, TCIOFLUSH);
    *where = line;
    return fd;
}

void CloseMeterLine(MeterSocket line) {
    close(static_cast<int>(line));
    if (g_held >= 0)
        close(g_held);
    g_held = -1;
}

long ReadLineBytes(MeterSocket line, char *buffer, size_t size) {
    ssize_t n = read(static_cast<int>(line), buffer, size);
    // Nothing moved but the line still stands: -1, try again. Other errors give 0, the line gone.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return -1;
    return n < 0 ? 0 : static_cast<long>(n);
}

long WriteLineBytes(MeterSocket line, const char *bytes, size_t size) {
    ssize_t n = write(static_cast<int>(line), bytes, size);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return -1;
    return n < 0 ? 0 : static_cast<long>(n);
}

#endif

}  // namespace vsim
