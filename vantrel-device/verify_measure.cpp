/*
 * Carries out the driver calls of a verification: setup, output voltages, input ranges, averaged
 * readings and the return to a low output. ConfigureVerify must come first, because the setting
 * and reading functions rely on the modes and the AIN1 range it sets. Grouped settings are queued
 * through Queue and sent by one GoOne, while single puts and gets are made directly. The
 * outputsEnabled flag links ConfigureVerify to RestoreVerify, and a nonzero return means that a
 * call failed.
 */
#include "vantrel-device/verify_measure.h"

#include <math.h>

#include "calibration/cal_constants.h"
#include "measure/read_average.h"
#include "vantrel-device/device_access.h"

namespace {

int Queue(DeviceHandle handle, const char *operation, int32_t request, int32_t channel, double value) {
    return CheckDriverCall(operation, AddRequest(handle, request, channel, value, 0, 0));
}

}  // namespace

int ConfigureVerify(VerifyDevice *device) {
    DeviceHandle handle = device->handle;
    // Cleared first and set only once GoOne succeeds, so RestoreVerify skips the outputs if setup
    // ended early.
    device->outputsEnabled = false;
    if (Queue(handle, "AddRequest REQ_CONFIG_PUT CFG_AIN_RESOLUTION", REQ_CONFIG_PUT, CFG_AIN_RESOLUTION,
              STANDARD_RESOLUTION) != 0)
        return -1;
    const int32_t inputs[] = {CH_AIN0, CH_AIN1, CH_ZERO_REF};
    for (int32_t channel : inputs) {
        if (Queue(handle, "AddRequest REQ_AIN_RANGE_SET", REQ_AIN_RANGE_SET, channel, RANGE_0_5V) != 0)
            return -1;
    }
    for (int32_t output = 0; output <= 1; output++) {
        if (Queue(handle, "AddRequest REQ_DAC_ENABLE", REQ_DAC_ENABLE, output, 1) != 0)
            return -1;
    }
    // SetOutputVolts passes volts and ReadSamples expects converted values, so raw mode must be
    // off in both directions.
    if (Queue(handle, "AddRequest REQ_CONFIG_PUT CFG_DAC_RAW", REQ_CONFIG_PUT, CFG_DAC_RAW, 0) != 0 ||
        Queue(handle, "AddRequest REQ_CONFIG_PUT CFG_AIN_RAW", REQ_CONFIG_PUT, CFG_AIN_RAW, 0) != 0)
        return -1;
    if (CheckDriverCall("GoOne", GoOne(handle)) != 0)
        return -1;
    device->outputsEnabled = true;
    return 0;
}

int SetOutputVolts(const VerifyDevice *device, int32_t output, double volts) {
    return CheckDriverCall("ePut REQ_DAC_SET", ePut(device->handle, REQ_DAC_SET, output, volts, 0));
}

// The resolution set here also applies to later AIN1 readings until SetResolution changes it; the
// range change touches only AIN0 and the zero reference.
int SetInputRange(const VerifyDevice *device, double resolution, int32_t rangeCode) {
    DeviceHandle handle = device->handle;
    if (Queue(handle, "AddRequest REQ_CONFIG_PUT CFG_AIN_RESOLUTION", REQ_CONFIG_PUT, CFG_AIN_RESOLUTION,
              resolution) != 0 ||
        Queue(handle, "AddRequest REQ_AIN_RANGE_SET", REQ_AIN_RANGE_SET, CH_AIN0, rangeCode) != 0 ||
        Queue(handle, "AddRequest REQ_AIN_RANGE_SET", REQ_AIN_RANGE_SET, CH_ZERO_REF, rangeCode) != 0)
        return -1;
    return CheckDriverCall("GoOne", GoOne(handle));
}

int SetResolution(const VerifyDevice *device, double resolution) {
    return CheckDriverCall("ePut REQ_CONFIG_PUT CFG_AIN_RESOLUTION",
                           ePut(device->handle, REQ_CONFIG_PUT, CFG_AIN_RESOLUTION, resolution, 0));
}

// The reading is written only after all samples succeed, so a failed call leaves it untouched. The
// deviation divides by n - 1 and so needs at least two samples: 1, 2 and 3 give a mean of 2,
// squares of 2 and a deviation of 1.
int ReadSamples(const VerifyDevice *device, int32_t channel, SampleMean *reading) {
    double samples[SAMPLES_PER_READING];
    double sum = 0.0;
    for (int32_t i = 0; i < SAMPLES_PER_READING; i++) {
        samples[i] = 0.0;
        if (CheckDriverCall("eGet REQ_AIN_READ", eGet(device->handle, REQ_AIN_READ, channel, &samples[i], 0)) != 0)
            return -1;
        sum += samples[i];
    }
    double mean = sum / (double)SAMPLES_PER_READING;
    double squares = 0.0;
    for (int32_t i = 0; i < SAMPLES_PER_READING; i++)
        squares += (samples[i] - mean) * (samples[i] - mean);
    reading->mean = mean;
    reading->deviation = sqrt(squares / (double)(SAMPLES_PER_READING - 1));
    reading->count = SAMPLES_PER_READING;
    return 0;
}

// A failed step is noted in result and the later ones still run, so an error on one output does
// not keep the other from being lowered.
int RestoreVerify(const VerifyDevice *device) {
    DeviceHandle handle = device->handle;
    int result = 0;
    // Code 0 is the lowest an output gives, whatever its constants say;
    // without raw codes, 0 V through them is the next best.
    bool raw = CheckDriverCall("ePut REQ_CONFIG_PUT CFG_DAC_RAW", ePut(handle, REQ_CONFIG_PUT, CFG_DAC_RAW, 1, 0)) == 0;
    if (!raw)
        result = -1;
    if (device->outputsEnabled) {
        for (int32_t output = 0; output <= 1; output++) {
            double zero = raw ? NominalDacCode(0.0) : 0.0;
            if (CheckDriverCall("ePut REQ_DAC_SET", ePut(handle, REQ_DAC_SET, output, zero, 0)) != 0)
                result = -1;
        }
    }
    // Sent even if switching raw mode on failed. It must follow the output writes above, which
    // pass codes rather than volts while raw mode is on.
    if (CheckDriverCall("ePut REQ_CONFIG_PUT CFG_DAC_RAW", ePut(handle, REQ_CONFIG_PUT, CFG_DAC_RAW, 0, 0)) != 0)
        result = -1;
    if (CheckDriverCall("ePut REQ_CONFIG_PUT CFG_AIN_RAW", ePut(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, 0, 0)) != 0)
        result = -1;
    return result;
}
