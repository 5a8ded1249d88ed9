#include "simulator/sim_meter_server.h"

#include <stdlib.h>

#include "simulator/sim_meter_line.h"
#include "simulator/sim_meter_options.h"
#include "simulator/sim_meter_socket.h"
#include "simulator/sim_outputs_file.h"
#include "simulator/sim_text.h"

namespace vsim {

namespace {

// The meter's input now, from the outputs file; a change of what is wrong
// with it is told once on err.
class OutputsReader {
public:
    // Keeps its own copy of the path but only a reference to the stream, which must outlive the
    // reader.
    OutputsReader(const std::string &path, std::ostream &err) : path_(path), err_(err) {}

    // Asks for the file anew at each call, so a reading follows what the device has published by
    // then. When the file is absent or unreadable, volts and celsius keep their initial 0 and kind
    // tells the cases apart.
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
            // Forgetting the last message after a good read lets the same trouble be told again if
            // it comes back.
            told_.clear();
        }
        return input;
    }

private:
    // Compares the whole text, so a different problem is told at once, while the same one repeated
    // at every reading is told once.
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

// What a connection's bytes go over: a client's socket, or the serial line.
struct MeterChannel {
    MeterSocket handle;
    long (*receive)(MeterSocket, char *, size_t);
    long (*send)(MeterSocket, const char *, size_t);
    const char *lineEnd;  // after each reply: LF on a socket, CR LF on a line, as bench meters send
    bool connected;       // a socket, which a fault may close; a line has no connection
};

Next SendAll(const MeterChannel &channel, const std::string &data) {
    size_t sent = 0;
    while (sent < data.size()) {
        Ready ready = WaitFor(channel.handle, true);
        if (ready != Ready::Yes)
            return ready == Ready::Stop ? Next::Stop : Next::Close;
        long n = channel.send(channel.handle, data.data() + sent, data.size() - sent);
        if (n < 0)
            continue;
        if (n == 0)
            return Next::Close;
        sent += static_cast<size_t>(n);
    }
    return Next::Continue;
}

class Connection {
public:
    Connection(const MeterChannel &channel, ScpiMeter *meter, const MeterFaults &faults, uint64_t *allLines)
        : channel_(channel), meter_(meter), faults_(faults), allLines_(allLines) {}

    // Serves the client until it closes, the connection drops or the server
    // stops (Next::Stop).
    Next Serve() {
        meter_->ForceOverload(false);
        if (faults_.error.on && faults_.error.after == 0)
            meter_->PushError(METER_DEVICE_ERROR);
        char buffer[4096];
        for (;;) {
            Ready ready = WaitFor(channel_.handle, false);
            if (ready != Ready::Yes)
                return ready == Ready::Stop ? Next::Stop : Next::Close;
            long n = channel_.receive(channel_.handle, buffer, sizeof buffer);
            if (n < 0)
                continue;
            if (n == 0)
                return Next::Close;  // a line cut short by the close is dropped
            for (long i = 0; i < n; i++) {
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
            // A line of exactly METER_LINE_LIMIT bytes, a '\r' included, still passes; the next
            // byte that is not a line end makes it too long.
            if (line_.size() >= METER_LINE_LIMIT) {
                meter_->PushError(METER_INPUT_OVERRUN);
                discarding_ = true;
                line_.clear();
            } else {
                line_ += c;
            }
            return Next::Continue;
        }
        // The end of a line that was too long: it is not executed, and it does not count towards
        // the faults.
        if (discarding_) {
            discarding_ = false;
            return Next::Continue;
        }
        std::string line;
        // Leaves line_ empty for the next command before this one runs.
        line.swap(line_);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return Handle(line);
    }

    // One command line, the faults that the test asked for around it.
    Next Handle(const std::string &line) {
        lines_++;
        ++*allLines_;
        if (After(faults_.drop, lines_))
            return Next::Close;
        // A meter switched off: its socket closes; on a line, it answers nothing.
        if (After(faults_.gone, *allLines_))
            return channel_.connected ? Next::Close : Next::Continue;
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
        return SendAll(channel_, reply + channel_.lineEnd);
    }

    MeterChannel channel_;
    ScpiMeter *meter_;
    const MeterFaults &faults_;
    std::string line_;
    bool discarding_ = false;
    uint64_t lines_ = 0;  // command lines taken on this connection
    uint64_t *allLines_;  // and on every connection since the server started
};

// The first line, flushed at once, which a client reads to learn where the
// meter is; false, said on err, when it cannot be written.
bool SayWhere(std::ostream &out, std::ostream &err, const std::string &line) {
    out << line << "\n";
    out.flush();
    if (out.good())
        return true;
    err << "vantrel-sim meter-server: its output cannot be written, so nobody learns where it is\n";
    return false;
}

// The meter on a serial line until it is stopped: one endless connection,
// as a line has none. 0 once stopped, 1 when the line cannot be opened or
// goes (an adapter pulled).
int ServeLine(const MeterServerOptions &options, ScpiMeter *meter, std::ostream &out, std::ostream &err) {
    std::string where;
    std::string problem;
    MeterSocket line = OpenMeterLine(options.line, &where, &problem);
    if (line == NO_METER_SOCKET) {
        err << "vantrel-sim meter-server: cannot serve on " << Quoted(options.line) << ": " << problem << "\n";
        return 1;
    }
    if (!SayWhere(out, err, "serving on " + where)) {
        CloseMeterLine(line);
        return 1;
    }
    uint64_t allLines = 0;
    MeterChannel channel = {line, ReadLineBytes, WriteLineBytes, "\r\n", false};
    Connection connection(channel, meter, options.faults, &allLines);
    Next next = connection.Serve();
    CloseMeterLine(line);
    if (next == Next::Stop)
        return 0;
    err << "vantrel-sim meter-server: the line " << Quoted(where) << " is gone\n";
    return 1;
}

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
    if (!StartMeterSystem(&problem)) {
        err << "vantrel-sim meter-server: " << problem << "\n";
        return 1;
    }
    OutputsReader outputs(options.outputsPath, err);
    ScpiMeter meter(
        options.spec, [&] { return outputs.Read(); }, WaitOrStop);
    if (!options.line.empty())
        return ServeLine(options, &meter, out, err);
    std::string where;
    MeterSocket listener = ListenOn(options.host, options.port, &where, &problem);
    if (listener == NO_METER_SOCKET) {
        err << "vantrel-sim meter-server: cannot listen on " << Quoted(options.host) << " port " << options.port
            << ": " << problem << "\n";
        return 1;
    }
    if (!SayWhere(out, err, "listening on " + where)) {
        CloseMeterSocket(listener);
        return 1;
    }
    uint64_t allLines = 0;
    while (!Stopping()) {
        Ready ready = WaitFor(listener, false);
        if (ready == Ready::Stop)
            break;
        bool atOnce = false;
        MeterSocket client = AcceptClient(listener, &atOnce);
        if (client == NO_METER_SOCKET) {
            // Out of descriptors and the like: the client waits, not the loop.
            if (!atOnce && !WaitOrStop(100))
                break;
            continue;
        }
        if (options.faults.refuse || After(options.faults.gone, allLines)) {
            ResetAndClose(client);
            continue;
        }
        SendAtOnce(client);
        MeterChannel channel = {client, ReceiveSome, SendSome, "\n", true};
        Connection connection(channel, &meter, options.faults, &allLines);
        Next next = connection.Serve();
        CloseMeterSocket(client);
        if (next == Next::Stop)
            break;
    }
    CloseMeterSocket(listener);
    return 0;
}

}  // namespace vsim
