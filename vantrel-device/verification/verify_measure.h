#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_MEASURE_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_MEASURE_H

#include <stdint.h>

#include "driver/morvaneio.h"

// What verify asks of the device: readings in volts (kelvin on the sensor)
// and outputs set in volts, both through the device's current constants;
// nothing is ever written to it. Every routine returns 0 or -1 after the
// failed call has been reported.

struct SampleMean {
    double mean;       // the average, as ReadAverage takes it
    double deviation;  // the samples' standard deviation
    int32_t count;
};

struct VerifyDevice {
    DeviceHandle handle;
    bool outputsEnabled;  // the batch that enables both outputs has run
};

// Resolution 17, AIN0, AIN1 and the zero reference on 0 V to +5 V, both
// outputs enabled, raw modes off.
int ConfigureVerify(VerifyDevice *device);

int SetOutputVolts(const VerifyDevice *device, int32_t output, double volts);

// The input range as its calibration sets it, on AIN0 and the zero
// reference.
int SetInputRange(const VerifyDevice *device, double resolution, int32_t rangeCode);

int SetResolution(const VerifyDevice *device, double resolution);

int ReadSamples(const VerifyDevice *device, int32_t channel, SampleMean *reading);

// Both outputs at code 0 and both raw modes off, every step tried, as far
// as the device lets.
int RestoreVerify(const VerifyDevice *device);

#endif
