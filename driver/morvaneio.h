/* The MorvaneIO driver as this program uses it: seven operations with C
 * linkage and the codes that go with them. On Windows the maker's
 * morvaneio.dll provides them; everywhere else the simulated Vantrel does.
 * The program calls nothing of the driver beyond what is declared here. */
#ifndef MORVANEIO_H
#define MORVANEIO_H

#include <stdint.h>

/* MORVANEIO_NO_DLLIMPORT: calls go through the import library's thunks
 * rather than straight through its address table, so that the same objects
 * link against a DLL's import library, a static library or a test's
 * stand-in for the driver. */
#if defined(_WIN32)
#  if defined(MORVANEIO_BUILDING_DLL)
#    define MORVANEIO_API __declspec(dllexport)
#  elif defined(MORVANEIO_NO_DLLIMPORT)
#    define MORVANEIO_API
#  else
#    define MORVANEIO_API __declspec(dllimport)
#  endif
#  define MORVANEIO_CALL __stdcall
#else
#  define MORVANEIO_API
#  define MORVANEIO_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t DeviceHandle;
typedef int32_t MorvaneError;

/* Integer wide enough for an address: carries the table of constants. */
typedef intptr_t MorvaneExtra;

enum {
    DEVICE_TYPE_VANTREL = 9,

    CONN_USB = 1,
    CONN_ETHERNET = 2,

    REQ_AIN_READ = 10,
    REQ_DAC_SET = 20,
    REQ_CAL_WRITE = 400,
    REQ_CAL_READ = 401,
    REQ_CONFIG_PUT = 1000,
    REQ_CONFIG_GET = 1001,
    REQ_AIN_RANGE_SET = 2000,
    REQ_DAC_ENABLE = 2002,

    CFG_APEX_EDITION = 19,
    CFG_AIN_RESOLUTION = 2000,
    CFG_AIN_RAW = 2002,
    CFG_DAC_RAW = 3000,

    CH_AIN0 = 0,
    CH_AIN1 = 1,
    CH_TEMP_SENSOR = 133,
    CH_ZERO_REF = 136,

    RANGE_PM_5V = 3,
    RANGE_0_5V = 103,
    RANGE_0_2V5 = 105,
    RANGE_0_1V25 = 107,
    RANGE_0_0V625 = 109,

    CAL_CONSTANT_COUNT = 128,
    ERROR_TEXT_SIZE = 256
};

/* The driver writes constants only when a write carries this pair, as
 * channel and value; a stray request can then never reach the memory. */
enum { CAL_WRITE_GUARD_CHANNEL = 0x4D56 };
#define CAL_WRITE_GUARD_VALUE 0x5743 /* sent as a double */

/* Error codes. 0 is success; every other value is a failure. */
enum {
    MORVANE_NOERROR = 0,
    MORVANE_ERR_DEVICE_NOT_FOUND = 1001,
    MORVANE_ERR_INVALID_HANDLE = 1002,
    MORVANE_ERR_INVALID_DEVICE_TYPE = 1003,
    MORVANE_ERR_INVALID_CONNECTION = 1004,
    MORVANE_ERR_INVALID_REQUEST = 1005,
    MORVANE_ERR_INVALID_CHANNEL = 1006,
    MORVANE_ERR_INVALID_VALUE = 1007,
    MORVANE_ERR_INVALID_TABLE = 1008,
    MORVANE_ERR_WRITE_GUARD = 1009,
    MORVANE_ERR_RESOLUTION_UNSUPPORTED = 1010,
    MORVANE_ERR_DEVICE_FAULT = 1011
};

MORVANEIO_API double MORVANEIO_CALL GetDriverVersion(void);

MORVANEIO_API MorvaneError MORVANEIO_CALL OpenMorvane(int32_t deviceType, int32_t connectionType,
                                                      const char *address, int32_t firstFound,
                                                      DeviceHandle *handle);

MORVANEIO_API MorvaneError MORVANEIO_CALL AddRequest(DeviceHandle handle, int32_t requestType,
                                                     int32_t channel, double value,
                                                     MorvaneExtra extra, double tag);

MORVANEIO_API MorvaneError MORVANEIO_CALL GoOne(DeviceHandle handle);

MORVANEIO_API MorvaneError MORVANEIO_CALL ePut(DeviceHandle handle, int32_t requestType,
                                               int32_t channel, double value, MorvaneExtra extra);

MORVANEIO_API MorvaneError MORVANEIO_CALL eGet(DeviceHandle handle, int32_t requestType,
                                               int32_t channel, double *value, MorvaneExtra extra);

/* Fills text, a buffer of ERROR_TEXT_SIZE characters, with a
 * zero-terminated description of code. */
MORVANEIO_API void MORVANEIO_CALL ErrorToString(MorvaneError code, char *text);

#ifdef __cplusplus
}
#endif

#endif
