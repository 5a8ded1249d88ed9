/*
 * Blocks a transfer until its handle is ready, its time is up or an interrupt has come, and builds
 * a send loop on that wait. SetInstrumentInterrupt stores the callback and wake descriptor that
 * the waits consult: poll watches the descriptor beside the handle, while select asks the callback
 * between slices of at most 50 ms. SendAllWithin repeats wait and partial write under one
 * deadline.
 */
#include "instruments/instrument_interface.h"

// The one wait of every transfer: poll on POSIX, select on Windows (whose
// only handles here are sockets).

namespace {

bool (*interruptStop)(void) = nullptr;
intptr_t interruptWake = -1;

}  // namespace

void SetInstrumentInterrupt(bool (*stop)(void), intptr_t wake) {
    interruptStop = stop;
    interruptWake = stop != nullptr ? wake : -1;
}

bool InstrumentInterruptCame(void) { return interruptStop != nullptr && interruptStop(); }

int32_t InterruptibleWaitMs(int32_t ms) {
    const int32_t SLICE_MS = 50;
    return interruptStop != nullptr && ms > SLICE_MS ? SLICE_MS : ms;
}

#ifdef _WIN32
#include <winsock2.h>

int WaitForTransfer(intptr_t handle, bool writing, int32_t ms) {
    SOCKET s = (SOCKET)handle;
    for (;;) {
        if (interruptStop != nullptr && interruptStop()) {
            WSASetLastError(WSAEINTR);
            return -1;
        }
        int32_t slice = InterruptibleWaitMs(ms);
        // select overwrites its sets, so they are filled anew for each slice.
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(s, &ready);
        FD_SET(s, &failed);
        timeval wait;
        wait.tv_sec = slice / 1000;
        wait.tv_usec = (slice % 1000) * 1000;
        // A failed connect shows in the exception set.
        int n = select(0, writing ? nullptr : &ready, writing ? &ready : nullptr, &failed, &wait);
        if (n == SOCKET_ERROR)
            return WSAGetLastError() == WSAEINTR ? 0 : -1;
        if (n > 0)
            return 1;
        // The last slice is the whole remainder: 120 ms runs as 50, 50 and 20, then gives 0.
        if (slice == ms)
            return 0;
        ms -= slice;
    }
}
#else
#include <errno.h>
#include <poll.h>

int WaitForTransfer(intptr_t handle, bool writing, int32_t ms) {
    pollfd entries[2];
    entries[0].fd = (int)handle;
    entries[0].events = writing ? POLLOUT : POLLIN;
    entries[0].revents = 0;
    entries[1].fd = (int)interruptWake;  // a negative descriptor is not polled
    entries[1].events = POLLIN;
    entries[1].revents = 0;
    if (interruptStop != nullptr && interruptStop()) {
        errno = EINTR;
        return -1;
    }
    int n = poll(entries, 2, ms);
    if (n < 0 && errno != EINTR)
        return -1;
    // A wake or a signal counts as an interrupt only if the callback agrees. Otherwise the result
    // may be 0 before ms has passed, so callers keep their own deadline.
    if ((n < 0 || entries[1].revents != 0) && interruptStop != nullptr && interruptStop()) {
        errno = EINTR;
        return -1;
    }
    if (n < 0)
        return 0;  // the caller waits again with what is left
    // An error or hang-up sets revents unasked and so counts as ready.
    return entries[0].revents != 0 ? 1 : 0;
}
#endif

int32_t LastWaitError(void) {
#ifdef _WIN32
    return (int32_t)WSAGetLastError();
#else
    return (int32_t)errno;
#endif
}

int SendAllWithin(intptr_t handle, const char *bytes, int32_t length, int32_t waitMs, SendSomeBytes some,
                  int32_t *systemError) {
    int64_t deadline = InstrumentClockMs() + waitMs;
    int32_t sent = 0;
    while (sent < length) {
        int32_t left = RemainingMs(deadline);
        if (left == 0)
            return TRANSFER_TIMEOUT;
        int ready = WaitForTransfer(handle, true, left);
        if (ready < 0) {
            *systemError = LastWaitError();
            return TRANSFER_FAILED;
        }
        if (ready == 0)
            continue;
        // some may report TRANSFER_DONE with now at 0 when the system took nothing; the loop then
        // waits again. If 4 of 10 bytes went, the next call gets bytes + 4 and length 6.
        int32_t now = 0;
        int result = some(handle, bytes + sent, length - sent, &now, systemError);
        if (result != TRANSFER_DONE)
            return result;
        sent += now;
    }
    return TRANSFER_DONE;
}
