#include "simulator/sim_meter_server.h"

#include <stdlib.h>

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

Next SendAll(MeterSocket client, const std::string &data) {
    size_t sent = 0;
    while (sent < data.size()) {
        Ready ready = WaitFor(client, true);
        if (ready != Ready::Yes)
            return ready == Ready::Stop ? Next::Stop : Next::Close;
        long n = SendSome(client, data.data() + sent, data.size() - sent);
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
    Connection(MeterSocket client, ScpiMeter *meter, const MeterFaults &faults, uint64_t *allLines)
        : client_(client), meter_(meter), faults_(faults), allLines_(allLines) {}

    // Serves the client until it closes, the connection drops or the server
    // stops (Next::Stop).
    Next Serve() {
        meter_->ForceOverload(false);
        if (faults_.error.on && faults_.error.after == 0)
            meter_->PushError(METER_DEVICE_ERROR);
        char buffer[4096];
        for (;;) {
            Ready ready = WaitFor(client_, false);
            if (ready != Ready::Yes)
                return ready == Ready::Stop ? Next::Stop : Next::Close;
            long n = ReceiveSome(client_, buffer, sizeof buffer);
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
        ++*allLines_;
        if (After(faults_.drop, lines_) || After(faults_.gone, *allLines_))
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
        return SendAll(client_, reply + "\n");
    }

    MeterSocket client_;
    ScpiMeter *meter_;
    const MeterFaults &faults_;
    std::string line_;
    bool discarding_ = false;
    uint64_t lines_ = 0;  // command lines taken on this connection
    uint64_t *allLines_;  // and on every connection since the server started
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
    if (!StartMeterSystem(&problem)) {
        err << "vantrel-sim meter-server: " << problem << "\n";
        return 1;
    }
    std::string where;
    MeterSocket listener = ListenOn(options.host, options.port, &where, &problem);
    if (listener == NO_METER_SOCKET) {
        err << "vantrel-sim meter-server: cannot listen on " << Quoted(options.host) << " port " << options.port
            << ": " << problem << "\n";
        return 1;
    }
    out << "listening on " << where << "\n";
    out.flush();
    if (!out.good()) {
        err << "vantrel-sim meter-server: its output cannot be written, so nobody learns where it listens\n";
        CloseMeterSocket(listener);
        return 1;
    }
    OutputsReader outputs(options.outputsPath, err);
    ScpiMeter meter(
        options.spec, [&] { return outputs.Read(); }, WaitOrStop);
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
        Connection connection(client, &meter, options.faults, &allLines);
        Next next = connection.Serve();
        CloseMeterSocket(client);
        if (next == Next::Stop)
            break;
    }
    CloseMeterSocket(listener);
    return 0;
}

}  // namespace vsim
