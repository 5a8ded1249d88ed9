#include "instruments/instrument_interface.h"

// The one wait of every transfer: poll on POSIX, select on Windows (whose
// only handles here are sockets).

#ifdef _WIN32
#include <winsock2.h>

int WaitForTransfer(intptr_t handle, bool writing, int32_t ms) {
    SOCKET s = (SOCKET)handle;
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval wait;
    wait.tv_sec = ms / 1000;
    wait.tv_usec = (ms % 1000) * 1000;
    // A failed connect shows in the exception set.
    int n = select(0, writing ? nullptr : &ready, writing ? &ready : nullptr, &failed, &wait);
    if (n == SOCKET_ERROR)
        return WSAGetLastError() == WSAEINTR ? 0 : -1;
    return n > 0 ? 1 : 0;
}
#else
#include <errno.h>
#include <poll.h>

int WaitForTransfer(intptr_t handle, bool writing, int32_t ms) {
    pollfd entry;
    entry.fd = (int)handle;
    entry.events = writing ? POLLOUT : POLLIN;
    entry.revents = 0;
    int n = poll(&entry, 1, ms);
    if (n < 0)
        return errno == EINTR ? 0 : -1;  // the caller waits again with what is left
    return n > 0 ? 1 : 0;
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
        int32_t now = 0;
        int result = some(handle, bytes + sent, length - sent, &now, systemError);
        if (result != TRANSFER_DONE)
            return result;
        sent += now;
    }
    return TRANSFER_DONE;
}
