#include "simulator/sim_meter_server.h"

#include <stdlib.h>

#include "simulator/sim_meter_options.h"

#ifndef _WIN32
#  include <errno.h>
#  include <fcntl.h>
#  include <netdb.h>
#  include <netinet/in.h>
#  include <netinet/tcp.h>
#  include <poll.h>
#  include <signal.h>
#  include <string.h>
#  include <sys/socket.h>
#  include <unistd.h>

#  include <chrono>

#  include "simulator/sim_outputs_file.h"
#  include "simulator/sim_text.h"
#endif

namespace vsim {

#ifdef _WIN32

int RunMeterServer(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err) {
    (void)arguments;
    (void)out;
    err << "vantrel-sim: meter-server is not available on Windows: run it on Linux, where a Windows program "
           "reaches it over tcp\n";
    return 1;
}

#else

namespace {

// The self-pipe a signal writes to: every wait polls its read end, which
// stays readable once written, so that a stop ends any wait at once.
int g_wakeRead = -1;
int g_wakeWrite = -1;

void OnStopSignal(int) {
    char byte = 1;
    ssize_t ignored = write(g_wakeWrite, &byte, 1);
    (void)ignored;
}

bool Stopping() {
    pollfd wake = {g_wakeRead, POLLIN, 0};
    return poll(&wake, 1, 0) > 0;
}

bool StartSignals(std::string *problem) {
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

// Waits milliseconds, or less when a signal stops the server: false then.
bool WaitOrStop(uint32_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Rounded up, so that a wait is never cut short by a part of a millisecond.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd wake = {g_wakeRead, POLLIN, 0};
        int ready = poll(&wake, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0)
            return false;
        if (ready == 0 && left <= 0)
            return true;
    }
}

// Waits until fd is ready for events or a signal stops the server.
enum class Ready { Yes, Stop, Broken };

Ready WaitFor(int fd, short events) {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {g_wakeRead, POLLIN, 0}};
        int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Ready::Broken;
        if (fds[1].revents != 0)
            return Ready::Stop;
        if (fds[0].revents != 0)
            return Ready::Yes;
    }
}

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

// The listening socket, or -1 with *problem.
int Listen(const MeterServerOptions &options, std::string *where, std::string *problem) {
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    int status = getaddrinfo(options.host.c_str(), options.port.c_str(), &hints, &found);
    if (status != 0) {
        *problem = gai_strerror(status);
        return -1;
    }
    int listener = -1;
    *problem = "no address to listen on";
    for (addrinfo *a = found; a != nullptr && listener < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            *problem = strerror(errno);
            continue;
        }
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Few clients, one served at a time: the rest wait here.
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 16) != 0) {
            *problem = strerror(errno);
            close(fd);
            continue;
        }
        listener = fd;
    }
    freeaddrinfo(found);
    if (listener < 0)
        return -1;
    sockaddr_storage bound;
    socklen_t length = sizeof bound;
    getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &length);
    *where = Shown(reinterpret_cast<sockaddr *>(&bound), length);
    return listener;
}

// The meter's input now, from the outputs file; a change of what is wrong
// with it is told once on err.
class OutputsReader {
public:
    OutputsReader(const std::string &path, std::ostream &err) : path_(path), err_(err) {}

    MeterInput Read() {
        PublishedOutputs outputs;
        bool exists = false;
        std::string problem;
        MeterInput input;
        if (!ReadOutputs(path_, &outputs, &exists, &problem)) {
            input.kind = MeterInput::Unreadable;
            Tell(problem + ": no reading is taken from it");
        } else if (!exists) {
            input.kind = MeterInput::Absent;
            Tell("the outputs file " + Quoted(path_) + " is absent: nothing drives the meter's input (about 0 V), and the "
                 "thermometer has no device to read");
        } else {
            input.kind = MeterInput::Present;
            input.volts = outputs.dac0Volts;
            input.celsius = outputs.celsius;
            told_.clear();
        }
        return input;
    }

private:
    void Tell(const std::string &what) {
        if (what == told_)
            return;
        told_ = what;
        err_ << "vantrel-sim meter-server: " << what << "\n";
        err_.flush();
    }

    std::string path_;
    std::ostream &err_;
    std::string told_;
};

bool After(const MeterFault &fault, uint64_t line) { return fault.on && line > fault.after; }

// A garbled reply: what the command answers with its digits and commas made
// '?', so that no number and no field survives.
std::string Garbled(std::string reply) {
    for (char &c : reply) {
        if ((c >= '0' && c <= '9') || c == ',')
            c = '?';
    }
    return reply;
}

// What follows a step of a connection.
enum class Next { Continue, Close, Stop };

Next SendAll(int fd, const std::string &data) {
    size_t sent = 0;
    while (sent < data.size()) {
        Ready ready = WaitFor(fd, POLLOUT);
        if (ready != Ready::Yes)
            return ready == Ready::Stop ? Next::Stop : Next::Close;
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0)
            return Next::Close;
        sent += static_cast<size_t>(n);
    }
    return Next::Continue;
}

class Connection {
public:
    Connection(int fd, ScpiMeter *meter, const MeterFaults &faults) : fd_(fd), meter_(meter), faults_(faults) {}

    // Serves the client until it closes, the connection drops or the server
    // stops (Next::Stop).
    Next Serve() {
        meter_->ForceOverload(false);
        if (faults_.error.on && faults_.error.after == 0)
            meter_->PushError(METER_DEVICE_ERROR);
        char buffer[4096];
        for (;;) {
            Ready ready = WaitFor(fd_, POLLIN);
            if (ready != Ready::Yes)
                return ready == Ready::Stop ? Next::Stop : Next::Close;
            ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (n <= 0)
                return Next::Close;  // a line cut short by the close is dropped
            for (ssize_t i = 0; i < n; i++) {
                Next next = Take(buffer[i]);
                if (next != Next::Continue)
                    return next;
            }
        }
    }

private:
    // One byte of the client's: a line is bounded, and a line too long is
    // an error in the queue, then dropped up to its line end.
    Next Take(char c) {
        if (c != '\n') {
            if (discarding_)
                return Next::Continue;
            if (line_.size() >= METER_LINE_LIMIT) {
                meter_->PushError(METER_INPUT_OVERRUN);
                discarding_ = true;
                line_.clear();
            } else {
                line_ += c;
            }
            return Next::Continue;
        }
        if (discarding_) {
            discarding_ = false;
            return Next::Continue;
        }
        std::string line;
        line.swap(line_);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return Handle(line);
    }

    // One command line, the faults that the test asked for around it.
    Next Handle(const std::string &line) {
        lines_++;
        if (After(faults_.drop, lines_))
            return Next::Close;
        meter_->ForceOverload(After(faults_.overload, lines_));
        std::string reply;
        bool replied = false;
        if (!meter_->Execute(line, &reply, &replied))
            return Next::Stop;
        if (faults_.error.on && faults_.error.after == lines_)
            meter_->PushError(METER_DEVICE_ERROR);
        if (!replied)
            return Next::Continue;
        if (After(faults_.garble, lines_))
            reply = Garbled(reply);
        if (After(faults_.slow, lines_) && !WaitOrStop(faults_.slowReplyMilliseconds))
            return Next::Stop;
        return SendAll(fd_, reply + "\n");
    }

    int fd_;
    ScpiMeter *meter_;
    const MeterFaults &faults_;
    std::string line_;
    bool discarding_ = false;
    uint64_t lines_ = 0;  // command lines taken on this connection
};

}  // namespace

int RunMeterServer(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err) {
    if (arguments.size() == 1 && arguments[0] == "--help") {
        out << METER_SERVER_USAGE;
        return 0;
    }
    MeterServerOptions options;
    std::string problem;
    if (!ParseMeterServerOptions(arguments, getenv("VANTREL_SIM_OUTPUTS"), &options, &problem)) {
        err << "vantrel-sim meter-server: " << problem << "\n" << METER_SERVER_USAGE;
        return 2;
    }
    if (!StartSignals(&problem)) {
        err << "vantrel-sim meter-server: " << problem << "\n";
        return 1;
    }
    std::string where;
    int listener = Listen(options, &where, &problem);
    if (listener < 0) {
        err << "vantrel-sim meter-server: cannot listen on " << Quoted(options.host) << " port " << options.port
            << ": " << problem << "\n";
        return 1;
    }
    out << "listening on " << where << "\n";
    out.flush();
    if (!out.good()) {
        err << "vantrel-sim meter-server: its output cannot be written, so nobody learns where it listens\n";
        close(listener);
        return 1;
    }
    OutputsReader outputs(options.outputsPath, err);
    ScpiMeter meter(
        options.spec, [&] { return outputs.Read(); }, WaitOrStop);
    while (!Stopping()) {
        Ready ready = WaitFor(listener, POLLIN);
        if (ready == Ready::Stop)
            break;
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors and the like: the client waits, not the loop.
            if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN && !WaitOrStop(100))
                break;
            continue;
        }
        if (options.faults.refuse) {
            linger reset = {1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(fd);
            continue;
        }
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Connection connection(fd, &meter, options.faults);
        Next next = connection.Serve();
        close(fd);
        if (next == Next::Stop)
            break;
    }
    close(listener);
    return 0;
}

#endif

}  // namespace vsim
