#include <string.h>

#include "instruments/instrument_fault.h"
#include "instruments/instrument_transport.h"

// A USBTMC instrument through Linux's usbtmc driver, /dev/usbtmcN: read and
// written as a file, one message a write. The driver cannot be polled for
// a reply, so it is given each transfer's timeout (USBTMC_IOCTL_SET_TIMEOUT);
// a character device that does not take that ioctl is polled instead.
// Anything that is not a character device is refused before it is opened.

#if defined(__linux__)

#include <errno.h>
#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The driver refuses a timeout below its least, 100 ms.
const int32_t LEAST_DRIVER_TIMEOUT_MS = 100;

int Refuse(InstrumentFault *fault, const char *path, const char *reason) {
    char shown[INSTRUMENT_SHOWN_REPLY + 1];
    ShowInstrumentText(path, strlen(path), INSTRUMENT_SHOWN_REPLY, shown);
    SetInstrumentFault(fault, INSTRUMENT_ERR_CONNECT, "%s: %s", shown, reason);
    return -1;
}

int RefuseError(InstrumentFault *fault, const char *path, int error) {
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        return Refuse(fault, path, "no such device");
    if (error == EACCES || error == EPERM)
        return Refuse(fault, path, "permission denied (the device's group, often usbtmc, must include the user)");
    if (error == EBUSY)
        return Refuse(fault, path, "the device is busy");
    return Refuse(fault, path, strerror(error));
}

const char NOT_A_DEVICE[] = "not a character device (a USBTMC instrument is one, e.g. /dev/usbtmc0)";

bool SetDriverTimeout(int fd, int32_t ms) {
    if (ms < LEAST_DRIVER_TIMEOUT_MS)
        ms = LEAST_DRIVER_TIMEOUT_MS;
    __u32 timeout = (__u32)ms;
    return ioctl(fd, USBTMC_IOCTL_SET_TIMEOUT, &timeout) == 0;
}

bool Gone(int error) { return error == ENODEV || error == ESHUTDOWN || error == EPIPE || error == EIO; }

// Before a transfer: the driver given its time, or the device polled.
// TRANSFER_DONE when the transfer may go ahead.
int Prepare(int fd, bool driverTimed, bool writing, int32_t waitMs, int32_t *systemError) {
    if (driverTimed) {
        if (SetDriverTimeout(fd, waitMs))
            return TRANSFER_DONE;
        *systemError = errno;
        return Gone(errno) ? TRANSFER_CLOSED : TRANSFER_FAILED;
    }
    int ready = WaitForTransfer(fd, writing, waitMs);
    if (ready < 0) {
        *systemError = errno;
        return TRANSFER_FAILED;
    }
    return ready == 0 ? TRANSFER_TIMEOUT : TRANSFER_DONE;
}

// What a read's or write's error means: the driver's timeout, a device
// unplugged, or another error.
int Outcome(int error, int32_t *systemError) {
    if (error == ETIMEDOUT || error == EINTR || error == EAGAIN)
        return TRANSFER_TIMEOUT;
    if (Gone(error))
        return TRANSFER_CLOSED;
    *systemError = error;
    return TRANSFER_FAILED;
}

}  // namespace

int UsbtmcOpen(const InstrumentAddress *address, int32_t timeoutMs, intptr_t *handle, bool *driverTimed,
               InstrumentFault *fault) {
    const char *path = address->path;
    struct stat before;
    if (stat(path, &before) != 0)
        return RefuseError(fault, path, errno);
    if (!S_ISCHR(before.st_mode))
        return Refuse(fault, path, NOT_A_DEVICE);
    // O_NONBLOCK only while opening, so that no device waits in open().
    int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return RefuseError(fault, path, errno);
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
        close(fd);
        return Refuse(fault, path, NOT_A_DEVICE);
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int error = errno;
        close(fd);
        return RefuseError(fault, path, error);
    }
    *driverTimed = SetDriverTimeout(fd, timeoutMs);
    *handle = fd;
    return 0;
}

int UsbtmcReceive(intptr_t handle, bool driverTimed, char *buffer, int32_t size, int32_t waitMs, int32_t *got,
                  int32_t *systemError) {
    *got = 0;
    int fd = (int)handle;
    int prepared = Prepare(fd, driverTimed, false, waitMs, systemError);
    if (prepared != TRANSFER_DONE)
        return prepared;
    ssize_t n = read(fd, buffer, (size_t)size);
    if (n > 0) {
        *got = (int32_t)n;
        return TRANSFER_DONE;
    }
    if (n == 0)
        return TRANSFER_CLOSED;
    return Outcome(errno, systemError);
}

int UsbtmcSend(intptr_t handle, bool driverTimed, const char *bytes, int32_t length, int32_t waitMs,
               int32_t *systemError) {
    int fd = (int)handle;
    int prepared = Prepare(fd, driverTimed, true, waitMs, systemError);
    if (prepared != TRANSFER_DONE)
        return prepared;
    // One write, one USBTMC message: a command is never split.
    ssize_t n = write(fd, bytes, (size_t)length);
    if (n == (ssize_t)length)
        return TRANSFER_DONE;
    return Outcome(n < 0 ? errno : EIO, systemError);  // a part of a message is none
}

void UsbtmcClose(intptr_t handle) { close((int)handle); }

#else

// No usbtmc driver here: the address reads, but no such link opens.

int UsbtmcOpen(const InstrumentAddress *, int32_t, intptr_t *, bool *, InstrumentFault *fault) {
    SetInstrumentFault(fault, INSTRUMENT_ERR_UNSUPPORTED, "usbtmc: is for Linux; here use tcp:HOST[:PORT]");
    return -1;
}

int UsbtmcReceive(intptr_t, bool, char *, int32_t, int32_t, int32_t *got, int32_t *) {
    *got = 0;
    return TRANSFER_CLOSED;
}

int UsbtmcSend(intptr_t, bool, const char *, int32_t, int32_t, int32_t *) { return TRANSFER_CLOSED; }

void UsbtmcClose(intptr_t) {}

#endif
