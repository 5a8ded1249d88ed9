/*
 * Simulates a bench voltmeter and thermometer driven by SCPI text. Execute splits a line at its
 * semicolons and hands each command to Run, which finds its verb, checks its parameters and joins
 * the queries' answers with semicolons. A faulty command puts an error in a queue and the line
 * goes on; only a wait that is cut short stops it. Range, resolution, sample count and unit
 * persist between commands, and each reading takes its true value from the reader callback before
 * the meter's own errors and rounding are applied.
 */
#include "simulator/sim_meter.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include "simulator/sim_scpi.h"
#include "simulator/sim_text.h"

namespace vsim {

namespace {

// Ends in a comma so that the serial number can follow directly; *IDN? then gives four fields
// separated by commas.
const char *const MAKER_AND_MODEL = "Simulated,BM-17,";
const char *const FIRMWARE = "1.0";

// Ranges 10^-1 to 10^3 V; a reading counts to 1.2 times its range.
const int LOWEST_RANGE_EXPONENT = -1;
const int HIGHEST_RANGE_EXPONENT = 3;
const int DEFAULT_RANGE_EXPONENT = 1;
const double OVER_RANGE = 1.2;
// The coarsest resolution: 3 1/2 digits, 10^-4 of the range.
const int COARSEST_STEP = 4;
// The thermometer shows thousandths of a degree.
const double THERMOMETER_COUNTS_PER_DEGREE = 1000.0;
// A resolution asked for a hair finer than a step still takes the step.
const double RESOLUTION_TOLERANCE = 1e-9;

const char *const NO_DEVICE = "no simulated device publishes its outputs";
const char *const FILE_UNREADABLE = "the outputs file cannot be read";

struct ErrorText {
    int32_t code;
    const char *text;
};

const ErrorText ERROR_TEXTS[] = {
    {METER_COMMAND_ERROR, "Command error"},
    {METER_SYNTAX_ERROR, "Syntax error"},
    {METER_DATA_TYPE_ERROR, "Data type error"},
    {METER_PARAMETER_NOT_ALLOWED, "Parameter not allowed"},
    {METER_MISSING_PARAMETER, "Missing parameter"},
    {METER_UNDEFINED_HEADER, "Undefined header"},
    {METER_SETTINGS_CONFLICT, "Settings conflict"},
    {METER_DATA_OUT_OF_RANGE, "Data out of range"},
    {METER_ILLEGAL_PARAMETER, "Illegal parameter value"},
    {METER_DATA_STALE, "Data corrupt or stale"},
    {METER_DEVICE_ERROR, "Device-specific error"},
    {METER_QUEUE_OVERFLOW, "Queue overflow"},
    {METER_INPUT_OVERRUN, "Input buffer overrun"},
};

// A code outside the table borrows the device-specific text, but PushError still queues it under
// its own number.
const char *ErrorTextOf(int32_t code) {
    for (const ErrorText &entry : ERROR_TEXTS) {
        if (entry.code == code)
            return entry.text;
    }
    return "Device-specific error";
}

enum class Verb {
    Identify,
    Clear,
    Reset,
    OperationComplete,
    Configure,
    ConfigureQuery,
    ResolutionQuery,
    RangeQuery,
    SampleCount,
    SampleCountQuery,
    Read,
    MeasureVolts,
    MeasureTemperature,
    TemperatureUnit,
    TemperatureUnitQuery,
    ErrorQuery,
    Remote,
    Local
};

// A header's pattern (sim_scpi.h) and whether it is the query.
struct CommandForm {
    const char *pattern;
    bool query;
    Verb verb;
};

// The patterns leave out the question mark, so a setting and its query can share one pattern and
// differ only in the flag. A new command needs a row here, a Verb, a case in Run and, if it takes
// parameters, a place in takesParameters.
const CommandForm COMMAND_FORMS[] = {
    {"*IDN", true, Verb::Identify},
    {"*CLS", false, Verb::Clear},
    {"*RST", false, Verb::Reset},
    {"*OPC", true, Verb::OperationComplete},
    {"CONFigure:VOLTage:[DC]", false, Verb::Configure},
    {"CONFigure", true, Verb::ConfigureQuery},
    {"[SENSe]:VOLTage:[DC]:RESolution", true, Verb::ResolutionQuery},
    {"[SENSe]:VOLTage:[DC]:RANGe", true, Verb::RangeQuery},
    {"SAMPle:COUNt", false, Verb::SampleCount},
    {"SAMPle:COUNt", true, Verb::SampleCountQuery},
    {"READ", true, Verb::Read},
    {"MEASure:VOLTage:[DC]", true, Verb::MeasureVolts},
    {"MEASure:TEMPerature", true, Verb::MeasureTemperature},
    {"UNIT:TEMPerature", false, Verb::TemperatureUnit},
    {"UNIT:TEMPerature", true, Verb::TemperatureUnitQuery},
    {"SYSTem:ERRor:[NEXT]", true, Verb::ErrorQuery},
    {"SYSTem:REMote", false, Verb::Remote},
    {"SYSTem:LOCal", false, Verb::Local},
};

// For kinds the caller could not use: whatever is not out of range is reported as a wrong data
// type.
int32_t ParameterError(ScpiParameter kind) {
    return kind == ScpiParameter::OutOfRange ? METER_DATA_OUT_OF_RANGE : METER_DATA_TYPE_ERROR;
}

// The command a header names, or why none.
ScpiHeaderKind FindCommand(std::string_view text, Verb *verb) {
    ScpiHeader header;
    // A malformed header keeps its own kind, so that Run can tell a syntax error from a
    // well-formed header that matches no row. *verb is written only when a row matches.
    ScpiHeaderKind kind = ReadScpiHeader(text, &header);
    if (kind != ScpiHeaderKind::Valid)
        return kind;
    for (const CommandForm &form : COMMAND_FORMS) {
        if (form.query == header.query && ScpiHeaderIs(header, form.pattern)) {
            *verb = form.verb;
            return ScpiHeaderKind::Valid;
        }
    }
    return ScpiHeaderKind::Undefined;
}

// Appended, not "+" + a string, which GCC 12 warns of falsely (-Wrestrict).
std::string SignedInteger(int32_t value) {
    // to_string writes a minus but no plus, so only zero and above need a sign here: 0 gives "+0".
    std::string text = value >= 0 ? "+" : "";
    text += std::to_string(value);
    return text;
}

}  // namespace

double PowerOfTen(int exponent) {
    // Read from text, "1e-5" for -5, so that no rounding error builds up as it would through
    // repeated multiplication.
    double value = 0.0;
    ParseDouble("1e" + std::to_string(exponent), &value);
    return value;
}

std::string FormatMeterNumber(double value) {
    // -0.0 compares equal to 0.0, so this assignment drops the sign.
    if (value == 0.0)
        value = 0.0;  // never "-0"
    char buffer[64];
    // Eight digits after the point, and a decimal point whatever the locale: 10 becomes
    // "+1.00000000E+01" once the letter is raised and the sign added below.
    std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 8);
    std::string text(buffer, result.ptr);
    for (char &c : text)
        c = ScpiUpper(c);
    return text.front() == '-' ? text : "+" + text;
}

ScpiMeter::ScpiMeter(const MeterSpec &spec, MeterInputReader read, MeterWaiter wait)
    : spec_(spec), read_(std::move(read)), wait_(std::move(wait)), noise_(spec.noiseSeed) {
    // Uses spec_, which the initialisers have already set, so a new meter starts with the same
    // settings that *RST restores.
    Reset();
}

// The error queue, the remote state and a forced overload survive a reset, and the noise source is
// not seeded again, so its sequence carries on.
void ScpiMeter::Reset() {
    rangeExponent_ = DEFAULT_RANGE_EXPONENT;
    resolutionStep_ = spec_.finestStep;
    samples_ = 1;
    temperatureUnit_ = spec_.temperatureUnit;
}

// UNIT:TEMP C|CEL|F|FAR|K, as a thermometer takes it.
void ScpiMeter::SetTemperatureUnit(const std::string_view *parameters, int count) {
    // A meter that refuses the command answers as if the header did not exist, before it looks at
    // the parameters.
    if (spec_.unitCommand == MeterSpec::UnitCommand::Refused) {
        PushError(METER_UNDEFINED_HEADER);
        return;
    }
    if (count != 1) {
        PushError(count == 0 ? METER_MISSING_PARAMETER : METER_PARAMETER_NOT_ALLOWED);
        return;
    }
    std::string word;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (char c : parameters[0])
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An ignoring meter takes a valid unit without error and changes nothing, so UNIT:TEMP? still
    // tells the old one. A word that is no unit goes on to the error below.
    if (spec_.unitCommand == MeterSpec::UnitCommand::Ignored && (word == "C" || word == "CEL" || word == "F" ||
                                                                 word == "FAR" || word == "K"))
        return;
    if (word == "C" || word == "CEL")
        temperatureUnit_ = 'C';
    else if (word == "F" || word == "FAR")
        temperatureUnit_ = 'F';
    else if (word == "K")
        temperatureUnit_ = 'K';
    else
        PushError(METER_ILLEGAL_PARAMETER);
}

double ScpiMeter::RangeVolts() const { return PowerOfTen(rangeExponent_); }

// On the 10 V range (exponent 1) with step 6 this is 10^-5 V.
double ScpiMeter::ResolutionVolts() const { return PowerOfTen(rangeExponent_ - resolutionStep_); }

void ScpiMeter::PushError(int32_t code, const std::string &detail) {
    std::string text = ErrorTextOf(code);
    if (!detail.empty())
        text += ";" + detail;
    // When the queue is full the newest entry gives way to the overflow mark and the older errors
    // stay. Further errors rewrite that same last entry until one is read or the queue is cleared.
    if (static_cast<int>(errors_.size()) < METER_ERROR_QUEUE_SIZE)
        errors_.push_back({code, text});
    else
        errors_.back() = {METER_QUEUE_OVERFLOW, ErrorTextOf(METER_QUEUE_OVERFLOW)};
}

// False means that a wait was stopped; *reply may then already hold the answers of earlier
// commands on the line.
bool ScpiMeter::Execute(std::string_view line, std::string *reply, bool *replied) {
    reply->clear();
    *replied = false;
    for (std::string_view command : SplitScpi(line, ';')) {
        command = TrimBlanks(command);
        // Doubled or trailing semicolons are passed over without an error.
        if (command.empty())
            continue;
        if (Run(command, reply, replied) == Outcome::Stopped)
            return false;
    }
    return true;
}

// The range a voltage needs, or the resolution asked for on it.
bool ScpiMeter::Configure(const std::string_view *parameters, int count) {
    // Both parameters are judged before any member changes, so a refused command leaves the
    // earlier configuration as it was.
    if (count > 2) {
        PushError(METER_PARAMETER_NOT_ALLOWED);
        return false;
    }
    int exponent = DEFAULT_RANGE_EXPONENT;
    double value = 0.0;
    // Leaving the range out counts as DEFault, which is the fixed 10 V range and not a choice made
    // from the input.
    ScpiParameter range = count >= 1 ? ReadScpiParameter(parameters[0], &value) : ScpiParameter::Default;
    if (range == ScpiParameter::Minimum) {
        exponent = LOWEST_RANGE_EXPONENT;
    } else if (range == ScpiParameter::Maximum) {
        exponent = HIGHEST_RANGE_EXPONENT;
    } else if (range == ScpiParameter::Number) {
        double volts = std::fabs(value);
        // Picks the smallest range whose over-range limit covers the voltage: 1.1 V fits the 1 V
        // range, which reaches 1.2 V, while 1.5 V needs the 10 V range.
        for (exponent = LOWEST_RANGE_EXPONENT; exponent <= HIGHEST_RANGE_EXPONENT; exponent++) {
            if (volts <= OVER_RANGE * PowerOfTen(exponent))
                break;
        }
        // The loop ran out without a break, so the voltage is beyond 1200 V.
        if (exponent > HIGHEST_RANGE_EXPONENT) {
            PushError(METER_DATA_OUT_OF_RANGE);
            return false;
        }
    } else if (range != ScpiParameter::Default) {
        PushError(ParameterError(range));
        return false;
    }
    int step = spec_.finestStep;
    ScpiParameter resolution = count == 2 ? ReadScpiParameter(parameters[1], &value) : ScpiParameter::Default;
    // MAXimum is the largest step in volts, hence the coarsest; MINimum and DEFault keep the
    // finest step set above.
    if (resolution == ScpiParameter::Maximum) {
        step = COARSEST_STEP;
    } else if (resolution == ScpiParameter::Number) {
        // Written as a negation so that a NaN is refused along with zero and negative values.
        if (!(value > 0.0)) {
            PushError(METER_DATA_OUT_OF_RANGE);
            return false;
        }
        // The coarsest step at least as fine as asked; asked finer than the
        // finest, the finest, which RES? then tells.
        for (int k = COARSEST_STEP; k <= spec_.finestStep; k++) {
            // Asked for 0.0002 V on the 10 V range, step 4 gives 0.001 V, which is too coarse, and
            // step 5 gives 0.0001 V, which is taken if the meter goes that fine.
            if (PowerOfTen(exponent - k) <= value * (1.0 + RESOLUTION_TOLERANCE)) {
                step = k;
                break;
            }
        }
    } else if (resolution != ScpiParameter::Default && resolution != ScpiParameter::Minimum) {
        PushError(ParameterError(resolution));
        return false;
    }
    rangeExponent_ = exponent;
    resolutionStep_ = step;
    samples_ = 1;  // as CONFigure does on a bench meter
    return true;
}

ScpiMeter::Outcome ScpiMeter::ReadVolts(int32_t count, std::string *reply) {
    double range = RangeVolts();
    // The inverse of ResolutionVolts: exponent 1 and step 6 give 100000 counts per volt.
    double countsPerVolt = PowerOfTen(resolutionStep_ - rangeExponent_);
    std::string readings;
    for (int32_t i = 0; i < count; i++) {
        // Readings gathered so far are dropped on a stop, because they reach *reply only after the
        // last one.
        if (!wait_(spec_.readingMilliseconds))
            return Outcome::Stopped;
        MeterInput input = read_();
        // With no device present the input reads as 0 V without an error, so the meter shows its
        // own offset and noise.
        double volts = input.kind == MeterInput::Present ? input.volts : 0.0;
        // With 5 V at the input, a gain error of 20 ppm and an offset of 3 microvolts give
        // 5.000103 V before noise. Noise is drawn even for an unreadable input, so the sequence
        // moves on by one draw per reading.
        double reading = volts * (1.0 + spec_.gainPpm * 1e-6) + spec_.offsetMicrovolts * 1e-6 +
                         noise_.Gaussian() * spec_.noiseMicrovolts * 1e-6;
        std::string text;
        if (input.kind == MeterInput::Unreadable) {
            text = METER_NOT_A_NUMBER;
            // One error per command is enough: a long READ? on an unreadable file would otherwise
            // fill the queue with copies.
            if (!staleReported_)
                PushError(METER_DATA_STALE, FILE_UNREADABLE);
            staleReported_ = true;
        } else if (forcedOverload_ || std::fabs(reading) > OVER_RANGE * range) {
            // A forced overload shows as positive whatever the input; only a reading that is
            // really below the range gives the negative value.
            text = reading < 0.0 && !forcedOverload_ ? "-9.90000000E+37" : METER_OVERLOAD;
        } else {
            // Rounds to the nearest count, halves upwards. Dividing by the counts per volt, such
            // as 10^5, avoids multiplying by 10^-5, which a double cannot hold exactly.
            text = FormatMeterNumber(std::floor(reading * countsPerVolt + 0.5) / countsPerVolt);
        }
        readings += (i > 0 ? "," : "") + text;
    }
    *reply += readings;
    return Outcome::Done;
}

ScpiMeter::Outcome ScpiMeter::ReadCelsius(std::string *reply) {
    if (!wait_(spec_.readingMilliseconds))
        return Outcome::Stopped;
    MeterInput input = read_();
    if (input.kind != MeterInput::Present) {
        PushError(METER_DATA_STALE, input.kind == MeterInput::Absent ? NO_DEVICE : FILE_UNREADABLE);
        *reply += METER_NOT_A_NUMBER;
        return Outcome::Done;
    }
    // The thermometer's error is added in Celsius before the conversion, so 0.1 degrees of it
    // shows as 0.18 in Fahrenheit.
    double celsius = input.celsius + spec_.thermometerErrorCelsius;
    // 25 degrees Celsius becomes 77 in Fahrenheit or 298.15 in kelvin; the rounding to thousandths
    // then applies to the unit shown.
    double shown = temperatureUnit_ == 'F' ? celsius * 1.8 + 32.0 : temperatureUnit_ == 'K' ? celsius + 273.15 : celsius;
    *reply += FormatMeterNumber(std::floor(shown * THERMOMETER_COUNTS_PER_DEGREE + 0.5) / THERMOMETER_COUNTS_PER_DEGREE);
    return Outcome::Done;
}

// The checks run in order (empty parameter, header, unwanted parameters, remote state) and the
// first that fails queues the error and ends the command. It still returns Done, so that the rest
// of the line runs.
ScpiMeter::Outcome ScpiMeter::Run(std::string_view command, std::string *reply, bool *replied) {
    size_t blank = 0;
    while (blank < command.size() && !IsScpiBlank(command[blank]))
        blank++;
    std::string_view header = command.substr(0, blank);
    std::string_view rest = TrimBlanks(command.substr(blank));
    std::vector<std::string_view> parameters;
    if (!rest.empty()) {
        for (std::string_view parameter : SplitScpi(rest, ','))
            parameters.push_back(TrimBlanks(parameter));
    }
    // This comes before the header is looked up, so an unknown command with an empty parameter
    // reports the missing parameter.
    for (std::string_view parameter : parameters) {
        if (parameter.empty()) {
            PushError(METER_MISSING_PARAMETER);
            return Outcome::Done;
        }
    }
    Verb verb = Verb::Identify;
    ScpiHeaderKind match = FindCommand(header, &verb);
    if (match != ScpiHeaderKind::Valid) {
        PushError(match == ScpiHeaderKind::Syntax ? METER_SYNTAX_ERROR : METER_UNDEFINED_HEADER);
        return Outcome::Done;
    }
    int count = static_cast<int>(parameters.size());
    // These four verbs check their own parameter count further down; for the others a single
    // parameter is already an error.
    bool takesParameters = verb == Verb::Configure || verb == Verb::MeasureVolts || verb == Verb::SampleCount ||
                           verb == Verb::TemperatureUnit;
    if (!takesParameters && count > 0) {
        PushError(METER_PARAMETER_NOT_ALLOWED);
        return Outcome::Done;
    }
    // Cleared for each command, so that a later READ? on the same line reports an unreadable file
    // again.
    staleReported_ = false;
    // SYST:ERR? is let through so that a host whose commands are refused can still read why.
    if (spec_.remoteRequired && !remote_ && verb != Verb::Remote && verb != Verb::Local && verb != Verb::ErrorQuery) {
        PushError(METER_SETTINGS_CONFLICT, "not in remote: SYST:REM first");
        return Outcome::Done;
    }
    // Each query's reply follows the one before it on the line.
    std::string answer;
    Outcome outcome = Outcome::Done;
    // A case that gives no reply must clear this, or an empty answer would be added to the line.
    bool answers = true;
    switch (verb) {
    case Verb::Identify:
        answer = MAKER_AND_MODEL + spec_.serial + "," + FIRMWARE;
        break;
    case Verb::Clear:
        errors_.clear();
        answers = false;
        break;
    case Verb::Reset:
        Reset();
        answers = false;
        break;
    // Each command finishes before the next one starts, so nothing can be pending and the answer
    // is immediate.
    case Verb::OperationComplete:
        answer = "1";
        break;
    case Verb::Configure:
        Configure(parameters.data(), count);
        answers = false;
        break;
    case Verb::ConfigureQuery:
        // The quotation marks are part of the reply, which holds the range and then the
        // resolution, both in volts.
        answer = "\"VOLT " + FormatMeterNumber(RangeVolts()) + "," + FormatMeterNumber(ResolutionVolts()) + "\"";
        break;
    case Verb::ResolutionQuery:
        answer = FormatMeterNumber(ResolutionVolts());
        break;
    case Verb::RangeQuery:
        answer = FormatMeterNumber(RangeVolts());
        break;
    case Verb::SampleCount: {
        answers = false;
        double value = 0.0;
        // Bad only fills the place when the count is wrong; the count is tested first, so that
        // kind is never reported.
        ScpiParameter kind = count == 1 ? ReadScpiParameter(parameters[0], &value) : ScpiParameter::Bad;
        if (count != 1) {
            PushError(count == 0 ? METER_MISSING_PARAMETER : METER_PARAMETER_NOT_ALLOWED);
        } else if (kind == ScpiParameter::Minimum || kind == ScpiParameter::Default) {
            samples_ = 1;
        } else if (kind == ScpiParameter::Maximum) {
            samples_ = METER_MAX_SAMPLES;
        } else if (kind != ScpiParameter::Number) {
            PushError(ParameterError(kind));
        } else if (value != std::floor(value)) {
            // Whole numbers are checked before the limits: 0.5 is an illegal value, while 0 is out
            // of range.
            PushError(METER_ILLEGAL_PARAMETER);
        } else if (value < 1.0 || value > METER_MAX_SAMPLES) {
            PushError(METER_DATA_OUT_OF_RANGE);
        } else {
            // The limits checked above keep this conversion within int32_t.
            samples_ = static_cast<int32_t>(value);
        }
        break;
    }
    case Verb::SampleCountQuery:
        answer = SignedInteger(samples_);
        break;
    case Verb::Read:
        outcome = ReadVolts(samples_, &answer);
        break;
    case Verb::MeasureVolts:
        // CONFigure, then one reading; a refused configuration reads nothing.
        answers = Configure(parameters.data(), count);
        // Configure has set samples_ to 1, and the new range and resolution stay in force for
        // later READ? commands.
        if (answers)
            outcome = ReadVolts(samples_, &answer);
        break;
    case Verb::MeasureTemperature:
        outcome = ReadCelsius(&answer);
        break;
    case Verb::TemperatureUnit:
        SetTemperatureUnit(parameters.data(), count);
        answers = false;
        break;
    case Verb::TemperatureUnitQuery:
        answer = std::string(1, temperatureUnit_);
        break;
    case Verb::Remote:
    case Verb::Local:
        remote_ = verb == Verb::Remote;
        answers = false;
        break;
    case Verb::ErrorQuery:
        if (errors_.empty()) {
            answer = "+0,\"No error\"";
        } else {
            // The oldest error is given first and removed by being read, so a host repeats the
            // query until it gets "No error".
            answer = SignedInteger(errors_.front().code) + ",\"" + errors_.front().text + "\"";
            errors_.pop_front();
        }
        break;
    }
    // Returns before the answer is joined, so a stopped command adds nothing to *reply.
    if (outcome == Outcome::Stopped)
        return outcome;
    // *replied decides on the semicolon, so commands that give no answer leave no stray separator
    // between those that do.
    if (answers) {
        *reply += (*replied ? ";" : "") + answer;
        *replied = true;
    }
    return Outcome::Done;
}

}  // namespace vsim
