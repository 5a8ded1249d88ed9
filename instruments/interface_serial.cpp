#include <stdio.h>
#include <string.h>

#include "instruments/instrument_fault.h"
#include "instruments/instrument_interface.h"

// serial:PATH[,BAUD] (POSIX: a terminal device such as /dev/ttyUSB0) or
// serial:COMn[,BAUD] (Windows): an RS-232 port at 8 data bits, no parity,
// one stop bit, no flow control, 9600 baud unless given. A bench meter on
// its serial port takes CR LF after a command and SYST:REM before any
// remote one; it answers at the line's rate, which every wait allows for
// (the line layer adds the time of the longest reply at that rate). What
// is not plainly such a port is refused before anything is sent to it.

namespace {

const int32_t DEFAULT_BAUD = 9600;
// The rates bench meters' serial ports offer; no other is taken.
const int32_t BAUDS[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// One start bit, eight data bits and one stop bit to a byte.
const int32_t BITS_PER_BYTE = 10;
const int32_t HIGHEST_COM_PORT = 256;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of at most digits digits, no sign and no leading zero:
// 0 with *value, -1 otherwise.
int DecimalDigits(const char *text, size_t length, size_t digits, int32_t *value) {
    if (length == 0 || length > digits || text[0] == '0')
        return -1;
    int32_t read = 0;
    for (size_t i = 0; i < length; i++) {
        if (!IsDigit(text[i]))
            return -1;
        read = read * 10 + (text[i] - '0');
    }
    *value = read;
    return 0;
}

bool IsComPort(const char *port, size_t length) {
    int32_t number = 0;
    return length > 3 && strncmp(port, "COM", 3) == 0 && DecimalDigits(port + 3, length - 3, 3, &number) == 0 &&
           number <= HIGHEST_COM_PORT;
}

int ParseSerial(const char *rest, InstrumentAddress *address, InstrumentFault *fault) {
    const char *comma = strchr(rest, ',');
    size_t length = comma != nullptr ? (size_t)(comma - rest) : strlen(rest);
    if (length == 0)
        return RefuseAddress(fault, "serial: takes the port: serial:/dev/ttyUSB0[,BAUD] or serial:COM3[,BAUD]");
    if (rest[0] != '/' && !IsComPort(rest, length))
        return RefuseAddress(fault, "a serial port is an absolute path (serial:/dev/ttyUSB0) or COM1 to COM256");
    int32_t baud = DEFAULT_BAUD;
    if (comma != nullptr) {
        int32_t given = 0;
        bool listed = false;
        if (DecimalDigits(comma + 1, strlen(comma + 1), 6, &given) == 0) {
            for (int32_t rate : BAUDS)
                listed = listed || rate == given;
        }
        if (!listed)
            return RefuseAddress(fault, "a serial port's baud is 1200, 2400, 4800, 9600, 19200, 38400, 57600 or "
                                        "115200");
        baud = given;
    }
    memcpy(address->path, rest, length);
    address->path[length] = '\0';
    address->baud = baud;
    return 0;
}

int32_t BytesPerSecond(int32_t baud) { return baud / BITS_PER_BYTE; }

}  // namespace

#if defined(_WIN32)

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

HANDLE AsHandle(intptr_t handle) { return (HANDLE)handle; }

int RefuseWindowsError(InstrumentFault *fault, const char *port, DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return RefuseDevice(fault, port, "no such port");
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        return RefuseDevice(fault, port, "the port is in use by another program");
    char reason[48];
    snprintf(reason, sizeof reason, "Windows error %lu", (unsigned long)error);
    return RefuseDevice(fault, port, reason);
}

bool Gone(DWORD error) {
    return error == ERROR_OPERATION_ABORTED || error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_REMOVED ||
           error == ERROR_GEN_FAILURE || error == ERROR_INVALID_HANDLE;
}

// What the call that just failed means: the port gone (an adapter pulled),
// or another error.
int LastTransferFailure(int32_t *systemError) {
    DWORD error = GetLastError();
    *systemError = (int32_t)error;
    return Gone(error) ? TRANSFER_CLOSED : TRANSFER_FAILED;
}

int SerialOpen(const InstrumentAddress *address, const InstrumentTimeouts *, InterfaceChannel *channel,
               InstrumentFault *fault) {
    const char *port = address->path;
    if (port[0] == '/') {
        SetInstrumentFault(fault, INSTRUMENT_ERR_UNSUPPORTED, "a device path is for Linux; here use serial:COMn");
        return -1;
    }
    // \\.\COMn: the device namespace, which COM10 and above need.
    char device[16];
    snprintf(device, sizeof device, "\\\\.\\%s", port);
    HANDLE handle = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return RefuseWindowsError(fault, port, GetLastError());
    DCB settings;
    memset(&settings, 0, sizeof settings);
    settings.DCBlength = sizeof settings;
    if (!GetCommState(handle, &settings)) {
        CloseHandle(handle);
        return RefuseDevice(fault, port, "not a serial port (it has no line settings)");
    }
    settings.BaudRate = (DWORD)address->baud;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fBinary = TRUE;
    settings.fParity = FALSE;
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    settings.fDsrSensitivity = FALSE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.fNull = FALSE;
    settings.fRtsControl = RTS_CONTROL_ENABLE;
    settings.fAbortOnError = FALSE;
    if (!SetCommState(handle, &settings)) {
        DWORD error = GetLastError();
        CloseHandle(handle);
        return RefuseWindowsError(fault, port, error);
    }
    // Whatever the meter sent before this program is no reply to it.
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    channel->handle = (intptr_t)handle;
    channel->bytesPerSecond = BytesPerSecond(address->baud);
    return 0;
}

// Each transfer sets its own wait: a read returns at once with what has
// come, or waits up to waitMs for a first byte (MAXDWORD, MAXDWORD,
// waitMs); a wait of 0 returns at once. With an interrupt to heed, the
// wait is cut into slices: nothing in one is a timeout the line layer
// waits on from, looking for the interrupt first.
int SerialReceive(const InterfaceChannel *channel, char *buffer, int32_t size, int32_t waitMs, int32_t *got,
                  int32_t *systemError) {
    *got = 0;
    if (InstrumentInterruptCame()) {
        *systemError = (int32_t)ERROR_OPERATION_ABORTED;
        return TRANSFER_FAILED;
    }
    waitMs = InterruptibleWaitMs(waitMs);
    HANDLE handle = AsHandle(channel->handle);
    COMMTIMEOUTS timeouts;
    memset(&timeouts, 0, sizeof timeouts);
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = waitMs > 0 ? MAXDWORD : 0;
    timeouts.ReadTotalTimeoutConstant = waitMs > 0 ? (DWORD)waitMs : 0;
    DWORD read = 0;
    if (!SetCommTimeouts(handle, &timeouts) || !ReadFile(handle, buffer, (DWORD)size, &read, nullptr))
        return LastTransferFailure(systemError);
    if (read == 0)
        return TRANSFER_TIMEOUT;
    *got = (int32_t)read;
    return TRANSFER_DONE;
}

int SerialSend(const InterfaceChannel *channel, const char *bytes, int32_t length, int32_t waitMs,
               int32_t *systemError) {
    HANDLE handle = AsHandle(channel->handle);
    COMMTIMEOUTS timeouts;
    memset(&timeouts, 0, sizeof timeouts);
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = (DWORD)(waitMs > 0 ? waitMs : 1);
    DWORD written = 0;
    if (!SetCommTimeouts(handle, &timeouts) || !WriteFile(handle, bytes, (DWORD)length, &written, nullptr))
        return LastTransferFailure(systemError);
    return written == (DWORD)length ? TRANSFER_DONE : TRANSFER_TIMEOUT;
}

void SerialClose(InterfaceChannel *channel) { CloseHandle(AsHandle(channel->handle)); }

}  // namespace

#else

#include <errno.h>
#include <termios.h>
#include <unistd.h>

namespace {

const DeviceWords PORT_WORDS = {"not a character device (a serial port is one, e.g. /dev/ttyUSB0)", "no such port",
                                 "permission denied (the port's group, often dialout, must include the user)",
                                 "the port is busy"};

speed_t Speed(int32_t baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

// A tty of its own: the line as raw bytes both ways (no echo, no line
// editing, no CR or LF translated, no flow control), 8N1 at the rate.
int SetLine(int fd, int32_t baud) {
    termios line;
    if (tcgetattr(fd, &line) != 0)
        return -1;
    line.c_iflag = 0;
    line.c_oflag = 0;
    line.c_lflag = 0;
    line.c_cflag = CS8 | CREAD | CLOCAL;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (cfsetispeed(&line, Speed(baud)) != 0 || cfsetospeed(&line, Speed(baud)) != 0)
        return -1;
    return tcsetattr(fd, TCSANOW, &line);
}

bool Gone(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE; }

int SerialOpen(const InstrumentAddress *address, const InstrumentTimeouts *, InterfaceChannel *channel,
               InstrumentFault *fault) {
    const char *path = address->path;
    if (path[0] != '/') {
        SetInstrumentFault(fault, INSTRUMENT_ERR_UNSUPPORTED,
                           "COMn is a Windows port; here use its device, serial:/dev/ttyUSB0 or serial:/dev/ttyS0");
        return -1;
    }
    // Non-blocking throughout: no open waits for a modem's carrier, and
    // every transfer is a poll with what is left of its deadline.
    int fd = -1;
    if (OpenCharacterDevice(path, &PORT_WORDS, &fd, fault) != 0)
        return -1;
    if (!isatty(fd)) {
        close(fd);
        return RefuseDevice(fault, path, "not a serial port (it has no line settings)");
    }
    if (SetLine(fd, address->baud) != 0) {
        int error = errno;
        close(fd);
        return RefuseDeviceError(fault, path, &PORT_WORDS, error);
    }
    // Whatever the meter sent before this program is no reply to it.
    tcflush(fd, TCIOFLUSH);
    channel->handle = fd;
    channel->bytesPerSecond = BytesPerSecond(address->baud);
    return 0;
}

int SerialReceive(const InterfaceChannel *channel, char *buffer, int32_t size, int32_t waitMs, int32_t *got,
                  int32_t *systemError) {
    *got = 0;
    int fd = (int)channel->handle;
    int ready = WaitForTransfer(fd, false, waitMs);
    if (ready < 0) {
        *systemError = errno;
        return TRANSFER_FAILED;
    }
    if (ready == 0)
        return TRANSFER_TIMEOUT;
    ssize_t n = read(fd, buffer, (size_t)size);
    if (n > 0) {
        *got = (int32_t)n;
        return TRANSFER_DONE;
    }
    // Ready with nothing to read: the line was hung up (an adapter pulled).
    if (n == 0)
        return TRANSFER_CLOSED;
    if (errno == EAGAIN || errno == EINTR)
        return TRANSFER_TIMEOUT;
    if (Gone(errno))
        return TRANSFER_CLOSED;
    *systemError = errno;
    return TRANSFER_FAILED;
}

int SerialSendSome(intptr_t handle, const char *bytes, int32_t length, int32_t *sent, int32_t *systemError) {
    *sent = 0;
    ssize_t n = write((int)handle, bytes, (size_t)length);
    if (n > 0) {
        *sent = (int32_t)n;
        return TRANSFER_DONE;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return TRANSFER_DONE;
    if (n == 0 || Gone(errno))
        return TRANSFER_CLOSED;
    *systemError = errno;
    return TRANSFER_FAILED;
}

int SerialSend(const InterfaceChannel *channel, const char *bytes, int32_t length, int32_t waitMs,
               int32_t *systemError) {
    return SendAllWithin(channel->handle, bytes, length, waitMs, SerialSendSome, systemError);
}

void SerialClose(InterfaceChannel *channel) { close((int)channel->handle); }

}  // namespace

#endif

const InstrumentInterface SERIAL_INTERFACE = {"serial",   "serial:PORT[,BAUD]", ParseSerial, SerialOpen,
                                              SerialReceive, SerialSend,         SerialClose, "\r\n",
                                              "SYST:REM"};
