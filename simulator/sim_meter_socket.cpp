#include "simulator/sim_meter_socket.h"

#include <string.h>

#include <chrono>

// The system's half of meter-server. A stop wakes every wait at once: on
// POSIX a signal writes to a self-pipe, on Windows the console's control
// handler (its own thread) sends a datagram to a loopback socket connected
// to itself; each stays readable once written, since nobody reads it, and
// every wait watches it.

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <winsock2.h>
#  include <ws2tcpip.h>
#  include <windows.h>
#else
#  include <errno.h>
#  include <fcntl.h>
#  include <netdb.h>
#  include <netinet/in.h>
#  include <netinet/tcp.h>
#  include <poll.h>
#  include <signal.h>
#  include <sys/socket.h>
#  include <unistd.h>
#endif

namespace vsim {

namespace {

#ifdef _WIN32

SOCKET g_wake = INVALID_SOCKET;

SOCKET Native(MeterSocket s) { return static_cast<SOCKET>(s); }

// Winsock's reasons in the words that Linux gives for the same ones, so
// that a technician (and a test) reads the same line on both.
std::string SocketErrorText(int error) {
    switch (error) {
    case WSAEADDRINUSE:
        return "Address already in use";
    case WSAEADDRNOTAVAIL:
        return "Cannot assign requested address";
    case WSAEACCES:
        return "Permission denied";
    case WSAEAFNOSUPPORT:
        return "Address family not supported by protocol";
    case WSAEMFILE:
        return "Too many open files";
    case WSAENOBUFS:
        return "No buffer space available";
    default:
        return "Windows socket error " + std::to_string(error);
    }
}

std::string LastErrorText() { return SocketErrorText(WSAGetLastError()); }

void Wake() { send(g_wake, "s", 1, 0); }

// Ctrl+C and Ctrl+Break: the server stops and main returns 0. The console
// closed, a logoff or a shutdown: Windows ends the process once this
// returns, so it waits for main to return first (Windows allows some
// seconds); the process then ends with main's 0.
BOOL WINAPI OnConsoleControl(DWORD event) {
    Wake();
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(10000);
    return TRUE;
}

// A UDP socket on the loopback, connected to its own address: what it
// sends, it receives.
bool StartWake(std::string *problem) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in own;
    memset(&own, 0, sizeof own);
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof own;
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr *>(&own), sizeof own) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&own), &length) != 0 ||
        connect(s, reinterpret_cast<sockaddr *>(&own), sizeof own) != 0) {
        *problem = "no loopback socket for its stop: " + LastErrorText();
        if (s != INVALID_SOCKET)
            closesocket(s);
        return false;
    }
    g_wake = s;
    return true;
}

// Waits at most milliseconds (-1: without end) for the wake socket or, when
// given, the socket s: 1 when s is ready, 2 when stopped, 0 when the time
// is up, -1 when the wait itself failed.
int Await(MeterSocket s, bool writing, long milliseconds) {
    fd_set reading;
    fd_set written;
    fd_set failed;
    FD_ZERO(&reading);
    FD_ZERO(&written);
    FD_ZERO(&failed);
    FD_SET(g_wake, &reading);
    if (s != NO_METER_SOCKET) {
        FD_SET(Native(s), writing ? &written : &reading);
        FD_SET(Native(s), &failed);  // a broken connection shows here
    }
    timeval wait;
    wait.tv_sec = milliseconds / 1000;
    wait.tv_usec = (milliseconds % 1000) * 1000;
    int ready = select(0, &reading, &written, &failed, milliseconds < 0 ? nullptr : &wait);
    if (ready == SOCKET_ERROR)
        return WSAGetLastError() == WSAEINTR ? 0 : -1;
    if (FD_ISSET(g_wake, &reading))
        return 2;
    return ready > 0 ? 1 : 0;
}

MeterSocket OpenStream(const addrinfo *a) {
    SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET)
        return NO_METER_SOCKET;
    // Windows lets SO_REUSEADDR take a port that another server holds;
    // this refuses that, as Linux does, and still rebinds a port whose
    // old connections linger.
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&on), sizeof on);
    // "[::]" takes IPv4 clients too, as on Linux.
    int off = 0;
    if (a->ai_family == AF_INET6)
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char *>(&off), sizeof off);
    return static_cast<MeterSocket>(s);
}

#else

int Native(MeterSocket s) { return static_cast<int>(s); }

int g_wakeRead = -1;
int g_wakeWrite = -1;

std::string LastErrorText() { return strerror(errno); }

void OnStopSignal(int) {
    char byte = 1;
    ssize_t ignored = write(g_wakeWrite, &byte, 1);
    (void)ignored;
}

bool StartWake(std::string *problem) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        *problem = std::string("no pipe for its signals: ") + strerror(errno);
        return false;
    }
    g_wakeRead = ends[0];
    g_wakeWrite = ends[1];
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return true;
}

// As the Windows one above.
int Await(MeterSocket s, bool writing, long milliseconds) {
    pollfd fds[2] = {{g_wakeRead, POLLIN, 0}, {Native(s), static_cast<short>(writing ? POLLOUT : POLLIN), 0}};
    int ready = poll(fds, s == NO_METER_SOCKET ? 1 : 2, static_cast<int>(milliseconds));
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    if (fds[0].revents != 0)
        return 2;
    return ready > 0 ? 1 : 0;
}

MeterSocket OpenStream(const addrinfo *a) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0)
        return NO_METER_SOCKET;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return fd;
}

#endif

std::string Shown(const sockaddr *address, socklen_t length) {
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (getnameinfo(address, length, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "[" + a string.
    std::string shown = address->sa_family == AF_INET6 ? "[" : "";
    shown += host;
    shown += address->sa_family == AF_INET6 ? "]:" : ":";
    shown += port;
    return shown;
}

}  // namespace

#ifdef _WIN32

bool StartMeterSystem(std::string *problem) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        *problem = "the sockets of Windows did not start";
        return false;
    }
    if (!StartWake(problem))
        return false;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    return true;
}

MeterSocket AcceptClient(MeterSocket listener, bool *atOnce) {
    SOCKET s = accept(Native(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        int error = WSAGetLastError();
        *atOnce = error == WSAEINTR || error == WSAECONNRESET || error == WSAEWOULDBLOCK;
        return NO_METER_SOCKET;
    }
    // Never blocked in a send or a receive, so that a stop is always heard.
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    return static_cast<MeterSocket>(s);
}

void SendAtOnce(MeterSocket client) {
    int on = 1;
    setsockopt(Native(client), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
}

void ResetAndClose(MeterSocket client) {
    linger reset = {1, 0};
    setsockopt(Native(client), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&reset), sizeof reset);
    closesocket(Native(client));
}

void CloseMeterSocket(MeterSocket s) { closesocket(Native(s)); }

long ReceiveSome(MeterSocket s, char *buffer, size_t size) {
    int n = recv(Native(s), buffer, static_cast<int>(size), 0);
    if (n == SOCKET_ERROR && (WSAGetLastError() == WSAEWOULDBLOCK || WSAGetLastError() == WSAEINTR))
        return -1;
    return n < 0 ? 0 : n;
}

long SendSome(MeterSocket s, const char *bytes, size_t size) {
    int n = send(Native(s), bytes, static_cast<int>(size), 0);
    if (n == SOCKET_ERROR && (WSAGetLastError() == WSAEWOULDBLOCK || WSAGetLastError() == WSAEINTR))
        return -1;
    return n < 0 ? 0 : n;
}

#else

bool StartMeterSystem(std::string *problem) { return StartWake(problem); }

MeterSocket AcceptClient(MeterSocket listener, bool *atOnce) {
    int fd = accept4(Native(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        *atOnce = errno == EINTR || errno == ECONNABORTED || errno == EAGAIN;
    return fd < 0 ? NO_METER_SOCKET : fd;
}

void SendAtOnce(MeterSocket client) {
    int on = 1;
    setsockopt(Native(client), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void ResetAndClose(MeterSocket client) {
    linger reset = {1, 0};
    setsockopt(Native(client), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(Native(client));
}

void CloseMeterSocket(MeterSocket s) { close(Native(s)); }

long ReceiveSome(MeterSocket s, char *buffer, size_t size) {
    ssize_t n = recv(Native(s), buffer, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return -1;
    return n < 0 ? 0 : static_cast<long>(n);
}

long SendSome(MeterSocket s, const char *bytes, size_t size) {
    ssize_t n = send(Native(s), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return -1;
    return n < 0 ? 0 : static_cast<long>(n);
}

#endif

bool Stopping() { return Await(NO_METER_SOCKET, false, 0) == 2; }

bool WaitOrStop(uint32_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Rounded up, so that a wait is never cut short by a part of a millisecond.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        int ready = Await(NO_METER_SOCKET, false, left > 0 ? static_cast<long>(left) : 0);
        if (ready == 2)
            return false;
        if (ready == 0 && left <= 0)
            return true;
    }
}

Ready WaitFor(MeterSocket s, bool writing) {
    for (;;) {
        int ready = Await(s, writing, -1);
        if (ready < 0)
            return Ready::Broken;
        if (ready == 2)
            return Ready::Stop;
        if (ready == 1)
            return Ready::Yes;
    }
}

MeterSocket ListenOn(const std::string &host, const std::string &port, std::string *where, std::string *problem) {
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (status != 0) {
        *problem = gai_strerror(status);
        return NO_METER_SOCKET;
    }
    MeterSocket listener = NO_METER_SOCKET;
    *problem = "no address to listen on";
    for (addrinfo *a = found; a != nullptr && listener == NO_METER_SOCKET; a = a->ai_next) {
        MeterSocket s = OpenStream(a);
        if (s == NO_METER_SOCKET) {
            *problem = LastErrorText();
            continue;
        }
        // Few clients, one served at a time: the rest wait here.
        if (bind(Native(s), a->ai_addr, static_cast<socklen_t>(a->ai_addrlen)) != 0 || listen(Native(s), 16) != 0) {
            *problem = LastErrorText();
            CloseMeterSocket(s);
            continue;
        }
        listener = s;
    }
    freeaddrinfo(found);
    if (listener == NO_METER_SOCKET)
        return NO_METER_SOCKET;
    sockaddr_storage bound;
    socklen_t length = sizeof bound;
    getsockname(Native(listener), reinterpret_cast<sockaddr *>(&bound), &length);
    *where = Shown(reinterpret_cast<sockaddr *>(&bound), length);
    return listener;
}

}  // namespace vsim
