// The simulated bench meter's SCPI: a 6 1/2- or 5 1/2-digit DC voltmeter on
// DAC0 with a thermometer, as vantrel-sim meter-server serves it. It knows
// nothing of sockets: it takes one command line and gives its reply, reads
// its input through a callback and waits (a reading's integration) through
// another, so that a test can drive it alone.
#ifndef SIMULATOR_SIM_METER_H
#define SIMULATOR_SIM_METER_H

#include <stdint.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "simulator/sim_random.h"

namespace vsim {

// The instrument as it leaves the factory and as the bench has it.
struct MeterSpec {
    std::string serial;
    int finestStep = 7;             // the finest resolution is range x 10^-finestStep: 7 for 6 1/2 digits, 6 for 5 1/2
    double gainPpm = 0.0;           // the reading's error, parts per million of the reading
    double offsetMicrovolts = 0.0;  // and its offset, the same on every range
    double noiseMicrovolts = 0.0;   // rms, Gaussian
    double thermometerErrorCelsius = 0.0;
    uint32_t readingMilliseconds = 0;  // each reading's integration time
    uint64_t noiseSeed = 0;
    char temperatureUnit = 'C';  // the thermometer's unit at power-up and after *RST: C, F or K
    // How it takes UNIT:TEMP: as asked; accepted without a word but its unit
    // kept (a thermometer that knows one unit); or as no command of it.
    enum class UnitCommand { Taken, Ignored, Refused };
    UnitCommand unitCommand = UnitCommand::Taken;
    // On a serial line a bench meter takes remote commands only after
    // SYST:REM (and until SYST:LOC): before, every other command but
    // SYST:ERR? is refused (-221) and does nothing.
    bool remoteRequired = false;
};

// What the meter's input and the thermometer's probe see at one moment.
struct MeterInput {
    enum Kind { Present, Absent, Unreadable };
    Kind kind = Absent;  // Absent: nothing drives the input (it reads about 0 V)
    double volts = 0.0;
    double celsius = 0.0;
};

using MeterInputReader = std::function<MeterInput()>;
// Waits the milliseconds; false when the server is stopping.
using MeterWaiter = std::function<bool(uint32_t milliseconds)>;

// SCPI error numbers the meter puts in its queue.
enum MeterErrorCode {
    METER_COMMAND_ERROR = -100,
    METER_SYNTAX_ERROR = -102,
    METER_DATA_TYPE_ERROR = -104,
    METER_PARAMETER_NOT_ALLOWED = -108,
    METER_MISSING_PARAMETER = -109,
    METER_UNDEFINED_HEADER = -113,
    METER_DATA_OUT_OF_RANGE = -222,
    METER_SETTINGS_CONFLICT = -221,
    METER_ILLEGAL_PARAMETER = -224,
    METER_DATA_STALE = -230,
    METER_DEVICE_ERROR = -300,
    METER_QUEUE_OVERFLOW = -350,
    METER_INPUT_OVERRUN = -363
};

const int METER_ERROR_QUEUE_SIZE = 10;
const int32_t METER_MAX_SAMPLES = 1000;
// The overload a reading beyond 1.2 x its range gives, and SCPI's
// not-a-number, which a reading that could not be taken gives.
const char *const METER_OVERLOAD = "+9.90000000E+37";
const char *const METER_NOT_A_NUMBER = "+9.91000000E+37";

class ScpiMeter {
public:
    ScpiMeter(const MeterSpec &spec, MeterInputReader read, MeterWaiter wait);

    // One command line, without its line end (a '\r' before it already
    // removed): its commands, separated by ';', run in turn; the replies of
    // its queries, joined by ';', go to *reply and *replied is set when
    // there is any. False when a wait was cut short: the server is
    // stopping, and nothing is to be sent.
    bool Execute(std::string_view line, std::string *reply, bool *replied);

    // An error in the queue: the oldest are kept, and a full queue's last
    // entry becomes the overflow. detail, when not empty, follows the text
    // after ';' (no quotes in it).
    void PushError(int32_t code, const std::string &detail = "");
    // Every voltage reading an overload, whatever the input (a fault).
    void ForceOverload(bool on) { forcedOverload_ = on; }

    // The range and resolution taken, in volts; the readings a READ? gives.
    double RangeVolts() const;
    double ResolutionVolts() const;
    int32_t SampleCount() const { return samples_; }

private:
    struct QueuedError {
        int32_t code;
        std::string text;
    };
    enum class Outcome { Done, Stopped };

    Outcome Run(std::string_view command, std::string *reply, bool *replied);
    void Reset();
    bool Configure(const std::string_view *parameters, int count);
    Outcome ReadVolts(int32_t count, std::string *reply);
    Outcome ReadCelsius(std::string *reply);
    void SetTemperatureUnit(const std::string_view *parameters, int count);

    MeterSpec spec_;
    MeterInputReader read_;
    MeterWaiter wait_;
    NoiseSource noise_;
    int rangeExponent_ = 1;   // the range is 10^rangeExponent_ volts: 0.1 to 1000 V
    int resolutionStep_ = 7;  // the resolution is the range x 10^-resolutionStep_
    int32_t samples_ = 1;
    char temperatureUnit_ = 'C';  // C, F or K, as MEAS:TEMP? answers (UNIT:TEMP)
    bool forcedOverload_ = false;
    bool staleReported_ = false;  // within one command, the input's fault queued once
    bool remote_ = false;         // SYST:REM taken (what remoteRequired asks for)
    std::deque<QueuedError> errors_;
};

// "+1.00049200E+00": a number as the meter sends it, nine significant digits.
std::string FormatMeterNumber(double value);
// A number of counts times 10^exponent, exactly as the meter rounds it.
double PowerOfTen(int exponent);

}  // namespace vsim

#endif
