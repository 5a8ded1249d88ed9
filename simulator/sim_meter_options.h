// The command line of vantrel-sim meter-server: where it listens, which
// outputs file it reads, the instrument (its error, noise, resolution,
// serial, reading time, thermometer) and the faults a test asks for.
#ifndef SIMULATOR_SIM_METER_OPTIONS_H
#define SIMULATOR_SIM_METER_OPTIONS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "simulator/sim_meter.h"

namespace vsim {

const uint64_t DEFAULT_METER_SEED = 17;
// The default instrument's error is drawn within a 6 1/2-digit meter's
// one-year figure on its 10 V range, +/-(0.0035 % of reading + 0.0005 % of
// range): 35 ppm and 50 microvolts; its thermometer within +/-0.05 degrees.
const double METER_GAIN_SPEC_PPM = 35.0;
const double METER_OFFSET_SPEC_MICROVOLTS = 50.0;
const double THERMOMETER_SPEC_CELSIUS = 0.05;
const double DEFAULT_METER_NOISE_MICROVOLTS = 0.3;

// A fault starts after the given number of command lines on each
// connection (0: from the first); "on" says whether it is asked for.
struct MeterFault {
    bool on = false;
    uint64_t after = 0;
};

struct MeterFaults {
    uint32_t slowReplyMilliseconds = 0;  // with slow.on
    MeterFault slow;
    MeterFault drop;      // the line after the N-th closes the connection, unanswered
    MeterFault garble;    // replies with their digits and commas made '?'
    MeterFault overload;  // every voltage reading the overload
    MeterFault error;     // one error put in the queue after the N-th line
    MeterFault gone;      // counted over every connection: the line after the N-th closes it, and every
                          // connection after it is refused (the meter switched off)
    bool refuse = false;  // every connection closed as soon as it is made
};

struct MeterServerOptions {
    std::string host;  // as given, brackets removed
    std::string port;
    std::string line;  // --line: "pty" or a serial port's path, in place of host and port; "" with --listen
    std::string outputsPath;
    MeterSpec spec;
    MeterFaults faults;
};

// arguments: those after "meter-server". outputsSetting: VANTREL_SIM_OUTPUTS,
// or null; --outputs wins over it. False, with *problem, for a command line
// that cannot be understood (the usage follows it).
bool ParseMeterServerOptions(const std::vector<std::string> &arguments, const char *outputsSetting,
                             MeterServerOptions *options, std::string *problem);

extern const char *const METER_SERVER_USAGE;

}  // namespace vsim

#endif
