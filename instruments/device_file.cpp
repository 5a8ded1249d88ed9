#include <string.h>

#include "instruments/instrument_interface.h"

// A device path that an interface opens as a file (usbtmc:, serial: on
// POSIX): only a character device, checked before the open and on what was
// opened, so that a file, a FIFO, a folder or a link to one is never
// opened, written or waited on.

#ifndef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int RefuseDeviceError(InstrumentFault *fault, const char *path, const DeviceWords *words, int error) {
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        return RefuseDevice(fault, path, words->missing);
    if (error == EACCES || error == EPERM)
        return RefuseDevice(fault, path, words->denied);
    if (error == EBUSY)
        return RefuseDevice(fault, path, words->busy);
    return RefuseDevice(fault, path, strerror(error));
}

int OpenCharacterDevice(const char *path, const DeviceWords *words, int *fd, InstrumentFault *fault) {
    struct stat before;
    if (stat(path, &before) != 0)
        return RefuseDeviceError(fault, path, words, errno);
    if (!S_ISCHR(before.st_mode))
        return RefuseDevice(fault, path, words->notADevice);
    int opened = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0)
        return RefuseDeviceError(fault, path, words, errno);
    struct stat now;
    if (fstat(opened, &now) != 0 || !S_ISCHR(now.st_mode)) {
        close(opened);
        return RefuseDevice(fault, path, words->notADevice);
    }
    *fd = opened;
    return 0;
}

#endif
