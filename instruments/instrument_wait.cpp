#include "instruments/instrument_transport.h"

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

#ifdef _WIN32
#include <winsock2.h>

namespace {

// How long a wait goes before it looks for an interrupt again.
const int32_t INTERRUPT_SLICE_MS = 50;

}  // namespace

int WaitForTransfer(intptr_t handle, bool writing, int32_t ms) {
    SOCKET s = (SOCKET)handle;
    for (;;) {
        if (interruptStop != nullptr && interruptStop()) {
            WSASetLastError(WSAEINTR);
            return -1;
        }
        int32_t slice = interruptStop != nullptr && ms > INTERRUPT_SLICE_MS ? INTERRUPT_SLICE_MS : ms;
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
    if ((n < 0 || entries[1].revents != 0) && interruptStop != nullptr && interruptStop()) {
        errno = EINTR;
        return -1;
    }
    if (n < 0)
        return 0;  // the caller waits again with what is left
    return entries[0].revents != 0 ? 1 : 0;
}
#endif
