#include <string.h>

#include "instruments/instrument_fault.h"
#include "instruments/instrument_interface.h"

// usbtmc:PATH: a USBTMC instrument through Linux's usbtmc driver,
// /dev/usbtmcN, read and written as a file, one message a write. The driver
// cannot be polled for a reply, so it is given each transfer's timeout
// (USBTMC_IOCTL_SET_TIMEOUT), and the channel's mode says so; a character
// device that does not take that ioctl is polled instead. Anything that is
// not a character device is refused before it is opened.

namespace {

// The channel's mode.
enum { USBTMC_POLLED = 0, USBTMC_DRIVER_TIMED = 1 };

int ParseUsbtmc(const char *path, InstrumentAddress *address, InstrumentFault *fault) {
    if (path[0] != '/')
        return RefuseAddress(fault, "usbtmc: takes the device's absolute path: usbtmc:/dev/usbtmc0");
    memcpy(address->path, path, strlen(path) + 1);
    return 0;
}

}  // namespace

#if defined(__linux__)

#include <errno.h>
#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The driver refuses a timeout below its least, 100 ms.
const int32_t LEAST_DRIVER_TIMEOUT_MS = 100;

const DeviceWords USBTMC_WORDS = {"not a character device (a USBTMC instrument is one, e.g. /dev/usbtmc0)",
                                   "no such device",
                                   "permission denied (the device's group, often usbtmc, must include the user)",
                                   "the device is busy"};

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

int UsbtmcOpen(const InstrumentAddress *address, const InstrumentTimeouts *timeouts, InterfaceChannel *channel,
               InstrumentFault *fault) {
    const char *path = address->path;
    int fd = -1;
    if (OpenCharacterDevice(path, &USBTMC_WORDS, &fd, fault) != 0)
        return -1;
    // O_NONBLOCK only while opening, so that no device waits in open().
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int error = errno;
        close(fd);
        return RefuseDeviceError(fault, path, &USBTMC_WORDS, error);
    }
    channel->mode = SetDriverTimeout(fd, timeouts->replyMs) ? USBTMC_DRIVER_TIMED : USBTMC_POLLED;
    channel->handle = fd;
    return 0;
}

int UsbtmcReceive(const InterfaceChannel *channel, char *buffer, int32_t size, int32_t waitMs, int32_t *got,
                  int32_t *systemError) {
    *got = 0;
    int fd = (int)channel->handle;
    bool driverTimed = channel->mode == USBTMC_DRIVER_TIMED;
    // The driver cannot be asked without a transfer whether bytes have come.
    if (driverTimed && waitMs == 0)
        return TRANSFER_TIMEOUT;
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

int UsbtmcSend(const InterfaceChannel *channel, const char *bytes, int32_t length, int32_t waitMs,
               int32_t *systemError) {
    int fd = (int)channel->handle;
    int prepared = Prepare(fd, channel->mode == USBTMC_DRIVER_TIMED, true, waitMs, systemError);
    if (prepared != TRANSFER_DONE)
        return prepared;
    // One write, one USBTMC message: a command is never split.
    ssize_t n = write(fd, bytes, (size_t)length);
    if (n == (ssize_t)length)
        return TRANSFER_DONE;
    return Outcome(n < 0 ? errno : EIO, systemError);  // a part of a message is none
}

void UsbtmcClose(InterfaceChannel *channel) { close((int)channel->handle); }

}  // namespace

#else

namespace {

// No usbtmc driver here: the address reads, but no such link opens.

int UsbtmcOpen(const InstrumentAddress *, const InstrumentTimeouts *, InterfaceChannel *, InstrumentFault *fault) {
    SetInstrumentFault(fault, INSTRUMENT_ERR_UNSUPPORTED,
                       "usbtmc: is for Linux; here use tcp:HOST[:PORT] or serial:COMn[,BAUD]");
    return -1;
}

int UsbtmcReceive(const InterfaceChannel *, char *, int32_t, int32_t, int32_t *got, int32_t *) {
    *got = 0;
    return TRANSFER_CLOSED;
}

int UsbtmcSend(const InterfaceChannel *, const char *, int32_t, int32_t, int32_t *) { return TRANSFER_CLOSED; }

void UsbtmcClose(InterfaceChannel *) {}

}  // namespace

#endif

const InstrumentInterface USBTMC_INTERFACE = {"usbtmc", "usbtmc:PATH", ParseUsbtmc, UsbtmcOpen, UsbtmcReceive,
                                              UsbtmcSend, UsbtmcClose, "\n", nullptr};
