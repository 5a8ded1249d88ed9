#include "vantrel-device/basics/interruption.h"

#include <stdio.h>

#include "frontend/console_input.h"
#include "instruments/instrument.h"
#include "vantrel-device/basics/problem.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <stdlib.h>
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>
#endif

namespace {

bool finishing = false;

#if defined(_WIN32)

volatile LONG interrupted = 0;
volatile LONG holding = 0;  // HoldInterrupts: a second event ends nothing
HANDLE noted = nullptr;       // set once the first event is noted
HANDLE mainThread = nullptr;  // the thread that reads the console and drives the device
CRITICAL_SECTION reading;     // guards inRead against the handler's cancel
bool inRead = false;          // the main thread is in a read of standard input

// Ctrl+C ends a console read, and under Wine a read of a pipe, before the
// handler's thread has noted it: how long a read that gave nothing waits
// for that. A true end of the input costs the tool this once.
const DWORD NOTE_WAIT_MS = 500;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
        event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    if (InterlockedExchange(&interrupted, 1) != 0 && holding == 0)
        TerminateProcess(GetCurrentProcess(), INTERRUPTED_EXIT_STATUS);
    SetEvent(noted);
    // A read of a pipe goes on after Ctrl+C: cancel it, or the one about to
    // start, until the main thread is out of it. Nothing else of its is
    // cancelled, a driver call least of all.
    for (;;) {
        EnterCriticalSection(&reading);
        bool waiting = inRead;
        bool cancelled = waiting && CancelSynchronousIo(mainThread);
        LeaveCriticalSection(&reading);
        if (!waiting || cancelled)
            break;
        Sleep(10);
    }
    // Returning from a close event ends the process: the main thread ends
    // it instead, once the outputs are at 0 V.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

int EnterRead(void) {
    EnterCriticalSection(&reading);
    bool stop = interrupted != 0;
    inRead = !stop;
    LeaveCriticalSection(&reading);
    return stop ? -1 : 0;
}

bool LeaveRead(bool gotNothing) {
    EnterCriticalSection(&reading);
    inRead = false;
    LeaveCriticalSection(&reading);
    // Input left non-blocking that has no data yet is no interrupt.
    if (interrupted == 0 && gotNothing && _doserrno != ERROR_NO_DATA)
        WaitForSingleObject(noted, NOTE_WAIT_MS);
    return interrupted != 0;
}

int Install(void) {
    noted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (noted == nullptr ||
        !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return SayProblem("cannot prepare for an interrupt: Windows error %lu", GetLastError());
    InitializeCriticalSection(&reading);
    if (!SetConsoleCtrlHandler(OnConsoleEvent, TRUE))
        return SayProblem("cannot catch Ctrl+C: Windows error %lu", GetLastError());
    SetInstrumentInterrupt(Interrupted, -1);
    return 0;
}

#else

volatile sig_atomic_t interrupted = 0;
// HoldInterrupts: the signals blocked, and those delivered as the block
// ends only noted.
volatile sig_atomic_t holding = 0;
sigset_t heldSignals;
sigset_t maskBeforeHold;
// Readable once an interrupt is noted: a wait that began just before it
// still sees it.
int wake[2] = {-1, -1};

extern "C" void OnSignal(int) {
    if (interrupted != 0 && holding == 0)
        _exit(INTERRUPTED_EXIT_STATUS);
    interrupted = 1;
    int error = errno;
    char byte = 1;
    ssize_t written = write(wake[1], &byte, 1);
    (void)written;  // a full pipe is still readable
    errno = error;
}

// Until standard input can be read, or the interrupt comes.
int EnterRead(void) {
    for (;;) {
        if (interrupted != 0)
            return -1;
        struct pollfd entries[2] = {{0, POLLIN, 0}, {wake[0], POLLIN, 0}};
        int n = poll(entries, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (interrupted != 0)
            return -1;
        return 0;  // readable, hung up or failed: the read tells which
    }
}

bool LeaveRead(bool) { return interrupted != 0; }

int Install(void) {
    if (pipe(wake) != 0)
        return SayProblem("cannot prepare for an interrupt: %s", strerror(errno));
    for (int end : wake) {
        fcntl(end, F_SETFD, FD_CLOEXEC);
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    sigemptyset(&heldSignals);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read or a wait returns on the signal
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before;
        // A signal ignored when the tool started (nohup, a background job) stays ignored.
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        if (sigaction(number, &action, nullptr) != 0)
            return SayProblem("cannot catch signal %d: %s", number, strerror(errno));
        sigaddset(&heldSignals, number);
    }
    SetInstrumentInterrupt(Interrupted, wake[0]);
    return 0;
}

#endif

const ConsoleInterrupt CONSOLE_INTERRUPT = {EnterRead, LeaveRead};

}  // namespace

int CatchInterrupts(void) {
    if (Install() != 0)
        return -1;
    SetConsoleInterrupt(&CONSOLE_INTERRUPT);
    return 0;
}

bool Interrupted(void) { return interrupted != 0; }

void HoldInterrupts(void) {
    holding = 1;
#if !defined(_WIN32)
    sigprocmask(SIG_BLOCK, &heldSignals, &maskBeforeHold);
#endif
}

void ReleaseInterrupts(void) {
#if !defined(_WIN32)
    // Each signal that came meanwhile is delivered here, and only noted.
    sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
#endif
    holding = 0;
}

void FinishWhatIsStarted(void) { finishing = true; }

bool AbandonSave(void) { return interrupted != 0 && !finishing; }

int SayInterrupted(const char *outcome) {
    fprintf(stderr, "vantrel-device: interrupted: %s\n", outcome);
    return INTERRUPTED_EXIT_STATUS;
}
