#ifndef VANTREL_DEVICE_BASICS_CRC32_H
#define VANTREL_DEVICE_BASICS_CRC32_H

#include <stddef.h>
#include <stdint.h>

// CRC-32 as zip and PNG compute it (reflected, polynomial 0xEDB88320), so
// that any common tool can check a saved file.
uint32_t Crc32(const char *bytes, size_t length);

#endif
