/*
 * Plays the scripted instrument on a thread of its own. The constructor binds and listens before
 * it starts that thread, so a client can connect as soon as the constructor returns. Serve then
 * takes one connection, reads one line for each step, sends the step's reply and ends the
 * connection as the last step says. The test's thread and Serve share received_ under mutex_, and
 * the atomics stop_ and ended_. Waits for a connection or for input are cut into short slices, so
 * that the destructor can set stop_ and join.
 */
#include "tests/instruments/fake_scpi_server.h"

#include <chrono>
#include <string.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
typedef SOCKET Socket;
typedef int SocketLength;
const Socket NO_SOCKET = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
const int SEND_FLAGS = 0;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
typedef int Socket;
typedef socklen_t SocketLength;
const Socket NO_SOCKET = -1;
void CloseSocket(Socket s) { close(s); }
// With this flag, a send to a client that has gone returns an error instead of raising SIGPIPE,
// which would end the test program.
const int SEND_FLAGS = MSG_NOSIGNAL;
#endif

namespace {

const int SLICE_MS = 20;               // how often a wait looks at stop_
const int ACCEPT_PATIENCE_MS = 10000;  // a test that never connects

// The class holds sockets as long long, so its header needs no system types. NO_SOCKET becomes -1
// on both platforms, which is what listening() and the destructor compare with.
long long Keep(Socket s) { return s == NO_SOCKET ? -1 : (long long)s; }
Socket Use(long long s) { return (Socket)s; }

// true when s is ready within one slice.
bool Ready(Socket s, bool writing) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait;
    wait.tv_sec = 0;
    wait.tv_usec = SLICE_MS * 1000;
    // A timeout and a select error both come back as false, so callers simply look again.
    int n = select((int)s + 1, writing ? nullptr : &set, writing ? &set : nullptr, nullptr, &wait);
    return n > 0;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void StartTestSockets() {
#ifdef _WIN32
    static bool started = false;
    if (!started) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        started = true;
    }
#endif
}

FakeStep Answer(const std::string &command, const std::string &reply) { return FakeStep{command, reply + "\n"}; }
FakeStep Quiet(const std::string &command) { return FakeStep{command, ""}; }
FakeStep NoError() { return Answer("SYST:ERR?", "+0,\"No error\""); }

FakeScpiServer::FakeScpiServer(std::vector<FakeStep> script, bool ipv6) : script_(std::move(script)), ipv6_(ipv6) {
    StartTestSockets();
    Socket s = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == NO_SOCKET)
        return;
    // This has room for either family. Zeroing it leaves the port 0, so the system picks a free
    // one, and getsockname below reads it back.
    sockaddr_storage where;
    memset(&where, 0, sizeof where);
    SocketLength size = 0;
    if (ipv6) {
        sockaddr_in6 *six = (sockaddr_in6 *)&where;
        six->sin6_family = AF_INET6;
        six->sin6_addr = in6addr_loopback;
        size = sizeof *six;
    } else {
        sockaddr_in *four = (sockaddr_in *)&where;
        four->sin_family = AF_INET;
        four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof *four;
    }
    // On failure listener_ stays -1 and no thread starts, so listening() is false and the
    // destructor has nothing to join or close.
    if (bind(s, (sockaddr *)&where, size) != 0 || listen(s, 4) != 0 ||
        getsockname(s, (sockaddr *)&where, &size) != 0) {
        CloseSocket(s);
        return;
    }
    port_ = ntohs(ipv6 ? ((sockaddr_in6 *)&where)->sin6_port : ((sockaddr_in *)&where)->sin_port);
    listener_ = Keep(s);
    thread_ = std::thread([this] { Serve(); });
}

FakeScpiServer::~FakeScpiServer() {
    // The order matters: stop_ ends Serve's waits, the join makes sure it is done, and only then
    // is the listener it was using closed.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ != -1)
        CloseSocket(Use(listener_));
}

std::string FakeScpiServer::address() const {
    return ipv6_ ? "tcp:[::1]:" + std::to_string(port_) : "tcp:127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> FakeScpiServer::received() {
    std::lock_guard<std::mutex> hold(mutex_);
    return received_;
}

std::vector<std::string> FakeScpiServer::expected() const {
    std::vector<std::string> commands;
    for (const FakeStep &step : script_)
        commands.push_back(step.expect);
    return commands;
}

int ClosedPort() {
    FakeScpiServer unused({});
    return unused.port();  // its listener closes with it
}

void FakeScpiServer::WaitForEnd() {
    // At most 250 looks of 20 ms. Running out of time is not reported to the caller.
    for (int waited = 0; !ended_ && waited < 5000; waited += SLICE_MS)
        Sleep(SLICE_MS);
}

bool FakeScpiServer::ReadLine(long long connection, std::string *line) {
    line->clear();
    while (!stop_) {
        if (!Ready(Use(connection), false))
            continue;
        // One byte at a time, so nothing after the line end is taken from the socket and the next
        // call starts at the next command. A carriage return would stay in the line.
        char byte = 0;
        int n = (int)recv(Use(connection), &byte, 1, 0);
        // Zero is the client's orderly close and a negative count an error. A line cut off by
        // either is not recorded.
        if (n <= 0)
            return false;
        if (byte == '\n') {
            std::lock_guard<std::mutex> hold(mutex_);
            received_.push_back(*line);
            return true;
        }
        *line += byte;
    }
    return false;
}

// Reading on, rather than just waiting, also records commands sent after the script has ended, so
// received() shows them.
void FakeScpiServer::WaitUntilGone(long long connection) {
    std::string line;
    while (ReadLine(connection, &line)) {
    }
}

void FakeScpiServer::Serve() {
    Socket listener = Use(listener_);
    int waited = 0;
    while (!stop_ && waited < ACCEPT_PATIENCE_MS && !Ready(listener, false))
        waited += SLICE_MS;
    if (stop_ || waited >= ACCEPT_PATIENCE_MS) {
        ended_ = true;
        return;
    }
    Socket connection = accept(listener, nullptr, nullptr);
    if (connection == NO_SOCKET) {
        ended_ = true;
        return;
    }
    long long kept = Keep(connection);
    FakeThen last = FakeThen::Next;
    // The line is not compared with step.expect: replies go out by position alone, and the test
    // compares received() with expected() afterwards.
    for (const FakeStep &step : script_) {
        std::string line;
        if (!ReadLine(kept, &line))
            break;
        bool endless = step.then == FakeThen::Flood || step.then == FakeThen::Trickle;
        // Flood waits delayMs once, here; Trickle waits it before each piece in the loop below.
        if (step.delayMs > 0 && step.then != FakeThen::Trickle)
            Sleep(step.delayMs);
        if (!endless && !step.reply.empty())
            send(connection, step.reply.data(), (int)step.reply.size(), SEND_FLAGS);
        last = step.then;
        if (endless) {
            // Until the client stops reading and goes: a reply without end.
            for (;;) {
                if (stop_)
                    break;
                if (step.then == FakeThen::Trickle)
                    Sleep(step.delayMs);
                // Waiting for room first brings the loop back to stop_ while the client is not
                // reading.
                if (!Ready(connection, true))
                    continue;
                if (send(connection, step.reply.data(), (int)step.reply.size(), SEND_FLAGS) <= 0)
                    break;
            }
        }
        if (last != FakeThen::Next)
            break;
    }
    if (last == FakeThen::Reset) {
        // Lingering switched on with a time of zero makes the close send a reset instead of an
        // orderly end.
        linger abrupt;
        abrupt.l_onoff = 1;
        abrupt.l_linger = 0;
        setsockopt(connection, SOL_SOCKET, SO_LINGER, (const char *)&abrupt, sizeof abrupt);
    } else if (last == FakeThen::Next || last == FakeThen::Stall) {
        WaitUntilGone(kept);  // Next past the script's end, and Stall
    }
    CloseSocket(connection);
    // Set after the close, so that once WaitForEnd sees it the connection is already closed on
    // this side.
    ended_ = true;
}
