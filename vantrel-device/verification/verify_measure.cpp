/*
 * Puts the device into a known measuring state, sets its outputs, takes averaged readings and at
 * the end leaves the outputs low. Settings are queued first and sent together by RunQueued, so a
 * queue call that fails returns before its batch is run. ConfigureVerify has to come first: it
 * sets outputsEnabled, by which RestoreVerify knows whether there are outputs to bring down.
 */
#include "vantrel-device/verification/verify_measure.h"

#include "device_facts/device_facts.h"
#include "measure/measuring_setup.h"
#include "measure/read_average.h"
#include "vantrel-device/device/device_link.h"

int ConfigureVerify(VerifyDevice *device) {
    const DriverReporter *report = &TOOL_REPORTER;
    DeviceHandle handle = device->handle;
    // Stays false until the batch below has run, so that after an earlier failure RestoreVerify
    // sets no output.
    device->outputsEnabled = false;
    if (QueueResolution(report, handle, STANDARD_RESOLUTION) != 0)
        return -1;
    const int32_t inputs[] = {CH_AIN0, CH_AIN1, CH_ZERO_REF};
    for (int32_t channel : inputs) {
        if (QueueInputRange(report, handle, channel, RANGE_0_5V) != 0)
            return -1;
    }
    for (int32_t output = 0; output <= 1; output++) {
        if (QueueOutputOn(report, handle, output) != 0)
            return -1;
    }
    if (RunQueued(report, handle) != 0)
        return -1;
    // Set before the raw modes are ended: should either of those calls fail, RestoreVerify still
    // lowers the outputs.
    device->outputsEnabled = true;
    // Whatever an earlier program left, volts in and out from here on.
    if (EndRawOutputs(report, handle) != 0 || EndRawReadings(report, handle) != 0)
        return -1;
    return 0;
}

int SetOutputVolts(const VerifyDevice *device, int32_t output, double volts) {
    return SetOutput(&TOOL_REPORTER, device->handle, output, volts);
}

int SetInputRange(const VerifyDevice *device, double resolution, int32_t rangeCode) {
    const DriverReporter *report = &TOOL_REPORTER;
    DeviceHandle handle = device->handle;
    // The zero reference gets the same range as AIN0, since JudgeRange takes both channels'
    // readings as points of one range.
    if (QueueResolution(report, handle, resolution) != 0 || QueueInputRange(report, handle, CH_AIN0, rangeCode) != 0 ||
        QueueInputRange(report, handle, CH_ZERO_REF, rangeCode) != 0)
        return -1;
    return RunQueued(report, handle);
}

int SetResolution(const VerifyDevice *device, double resolution) {
    if (QueueResolution(&TOOL_REPORTER, device->handle, resolution) != 0)
        return -1;
    return RunQueued(&TOOL_REPORTER, device->handle);
}

int ReadSamples(const VerifyDevice *device, int32_t channel, SampleMean *reading) {
    if (ReadAverageSpread(&TOOL_REPORTER, device->handle, SAMPLES_PER_READING, channel, &reading->mean,
                          &reading->deviation) != 0)
        return -1;
    reading->count = SAMPLES_PER_READING;
    return 0;
}

int RestoreVerify(const VerifyDevice *device) {
    const DriverReporter *report = &TOOL_REPORTER;
    DeviceHandle handle = device->handle;
    int result = 0;
    if (device->outputsEnabled) {
        // Code 0 is the lowest an output gives, whatever its constants say;
        // without raw codes, 0 V through them is the next best.
        bool raw = QueueRawOutputs(report, handle) == 0 && RunQueued(report, handle) == 0;
        // A failure is remembered, not returned, so the remaining steps still run; 0 comes back
        // only when each of them worked.
        if (!raw)
            result = -1;
        for (int32_t output = 0; output <= 1; output++) {
            if (SetOutput(report, handle, output, raw ? NominalDacCode(0.0) : 0.0) != 0)
                result = -1;
        }
    }
    if (EndRawOutputs(report, handle) != 0)
        result = -1;
    if (EndRawReadings(report, handle) != 0)
        result = -1;
    return result;
}
