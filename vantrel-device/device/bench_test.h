// The bench as the device sees it: raw readings and raw codes on the 0 V to
// +5 V range, and the jumpers DAC0 to AIN0 and DAC1 to AIN1 tested by
// moving each output and reading its input. check and verify test the
// jumpers alike.
#ifndef VANTREL_DEVICE_DEVICE_BENCH_TEST_H
#define VANTREL_DEVICE_DEVICE_BENCH_TEST_H

#include <stdint.h>

#include "vantrel-device/constants/constants_file.h"
#include "vantrel-device/device/device_link.h"

struct Bench {
    DeviceHandle handle;
    bool configured;  // raw modes on and both outputs enabled
};

// Raw readings and raw codes on 0 V to +5 V at resolution 17, as the
// output calibration measures; both outputs enabled.
int ConfigureBench(Bench *bench);

// Both outputs at 0 V, raw modes off; every step is tried. Outputs are
// set only once the batch that enabled them has run.
int RestoreBench(const Bench *bench);

enum JumperState {
    JUMPER_FITTED,
    JUMPER_FITTED_TABLE_OFF,  // the input followed, but its constants make the move far from what it was
    JUMPER_MISSING,      // the input did not follow its output
    JUMPER_NOT_MEASURED  // the input's constants cannot turn its counts into volts
};

// Moves DAC output through the nominal codes of 1 V and 4 V, the other
// output at 0 V, reads AIN output on the 0 V to +5 V range, and prints one
// line saying what it found ("jumper DAC0 to AIN0: AIN0 moved 3.001 V for
// 3 V: ok", or what to fit, or why it cannot be measured). The jumper is
// judged on the range's nominal scale, the volts shown through its stored
// constants; constants far off the nominal scale are named as such, the
// jumper fitted. -1 after a driver failure.
int TestJumper(Bench *bench, int32_t output, const ConstantsTable *table, JumperState *state);

#endif
