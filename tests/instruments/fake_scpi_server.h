#ifndef TESTS_INSTRUMENTS_FAKE_SCPI_SERVER_H
#define TESTS_INSTRUMENTS_FAKE_SCPI_SERVER_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A scripted SCPI instrument on a loopback port of its own (port 0): it
// takes one connection and answers each command line it reads with the
// next step of its script, then misbehaves as the step says. What it read
// is kept, so that a test can check the dialogue's commands and order.

enum class FakeThen {
    Next,   // go on with the next step
    Stall,  // answer nothing more; wait until the client goes
    Drop,   // close the connection
    Reset,  // close it with a reset (no orderly end)
    Flood,  // send the reply's bytes over and over until the client goes
    Trickle // the same, each time after delayMs
};

struct FakeStep {
    std::string expect;  // the command line it is for, without its line end (kept only for failures' messages)
    std::string reply;   // sent as it is: a line end included when one is meant
    FakeThen then = FakeThen::Next;
    int delayMs = 0;     // before the reply (Trickle: between its pieces)
};

// A step that answers a command with reply + "\n".
FakeStep Answer(const std::string &command, const std::string &reply);
// A command that has no reply.
FakeStep Quiet(const std::string &command);
// SYST:ERR? with the queue empty.
FakeStep NoError();

class FakeScpiServer {
  public:
    // On 127.0.0.1, or ::1 with ipv6; listening() is false when it cannot.
    explicit FakeScpiServer(std::vector<FakeStep> script, bool ipv6 = false);
    ~FakeScpiServer();
    FakeScpiServer(const FakeScpiServer &) = delete;
    FakeScpiServer &operator=(const FakeScpiServer &) = delete;

    bool listening() const { return listener_ != -1; }
    int port() const { return port_; }
    std::string address() const;  // tcp:127.0.0.1:PORT or tcp:[::1]:PORT
    // The command lines read so far, line ends removed.
    std::vector<std::string> received();
    // The script's commands, in order: what a client that keeps to it sends.
    std::vector<std::string> expected() const;
    // Waits (at most a few seconds) for the client to go away, so that
    // received() is complete.
    void WaitForEnd();

  private:
    void Serve();
    bool ReadLine(long long connection, std::string *line);
    void WaitUntilGone(long long connection);

    std::vector<FakeStep> script_;
    bool ipv6_;
    long long listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

// Starts the system's sockets where they need starting (winsock).
void StartTestSockets();

// A loopback port that nothing listens on: bound, then closed.
int ClosedPort();

#endif
