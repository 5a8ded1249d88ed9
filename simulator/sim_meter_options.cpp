/*
 * Turns the meter server's command line into one MeterServerOptions: where it serves, the
 * simulated instrument's specification and the faults to inject. A single pass over the arguments
 * checks each value as it is read and notes which settings were given; the checks between options
 * come after it, so the order of the options does not matter. Settings left out are then filled
 * in, the instrument's errors by draws from the seed, so the same arguments and outputs setting
 * give the same instrument. The caller's options are written only on success; on failure just the
 * problem text is set.
 */
#include "simulator/sim_meter_options.h"

#include <cmath>

#include "simulator/sim_meter_line.h"
#include "simulator/sim_random.h"
#include "simulator/sim_text.h"

namespace vsim {

// The option names, defaults and ranges here are plain text, so a change to the parser or its
// constants has to be repeated by hand.
const char *const METER_SERVER_USAGE =
    "usage: vantrel-sim meter-server --listen HOST:PORT|--line pty|PATH [OPTION VALUE]...\n"
    "  --listen HOST:PORT        where it listens: 127.0.0.1:0, [::1]:0, localhost:5025;\n"
    "                            port 0 picks a free one; the first line printed says which\n"
    "  --line pty|PATH           a serial line in its place (Linux): a pseudo-terminal of its\n"
    "                            own, whose terminal the first line names (serving on PATH), or\n"
    "                            a serial port at the speed stty gave it; 8N1, CR LF after\n"
    "                            each reply, SYST:REM before remote commands\n"
    "  --outputs PATH            the outputs file the simulated device publishes\n"
    "                            (default: VANTREL_SIM_OUTPUTS)\n"
    "  --seed N                  draws the instrument's errors and seeds its noise (default 17)\n"
    "  --gain-ppm X              gain error, ppm of the reading (default: drawn within +/-35)\n"
    "  --offset-uv X             offset, microvolts (default: drawn within +/-50)\n"
    "  --noise-uv X              noise, microvolts rms (default 0.3)\n"
    "  --digits 6.5|5.5|4.5      resolution (default 6.5: 1e-6 V on the 10 V range; 5.5: 1e-5 V,\n"
    "                            4.5: 1e-4 V)\n"
    "  --serial TEXT             the serial number *IDN? gives (default SIM-SEED)\n"
    "  --reading-ms N            milliseconds each reading takes (20 ms is one power-line\n"
    "                            cycle at 50 Hz; default 0)\n"
    "  --thermometer-error X     the thermometer's error, degrees C (default: drawn within +/-0.05)\n"
    "  --temperature-unit C|F|K  the unit MEAS:TEMP? answers in until UNIT:TEMP says another,\n"
    "                            and after *RST (default C)\n"
    "  --unit-command taken|ignored|refused\n"
    "                            how the thermometer takes UNIT:TEMP: as asked (default);\n"
    "                            without a word but keeping its unit; as no command of it\n"
    "                            (-113, Undefined header)\n"
    "faults, each counted in command lines on every connection (on a line, from the start):\n"
    "  --slow-reply MS           every reply sent MS milliseconds late\n"
    "  --slow-after N            ... only those to the lines after the N-th\n"
    "  --drop-after N            the line after the N-th closes the connection, unanswered\n"
    "                            (not on a line)\n"
    "  --garble-after N          the replies to the lines after the N-th garbled\n"
    "  --overload-after N        every voltage reading after the N-th line an overload\n"
    "  --error-after N           an error left in the queue after the N-th line\n"
    "  --gone-after N            counted over every connection: the line after the N-th\n"
    "                            closes it, and every later connection is refused (the\n"
    "                            meter switched off; on a line, nothing is answered after it)\n"
    "  --refuse                  every connection closed as soon as it is made (not on a line)\n";

namespace {

// A value's limits, so that no option can ask for the absurd.
const double GAIN_LIMIT_PPM = 1e5;
// A million microvolts: the offset can be at most 1 V either way.
const double OFFSET_LIMIT_MICROVOLTS = 1e6;
const double NOISE_LIMIT_MICROVOLTS = 1e6;
const double THERMOMETER_LIMIT_CELSIUS = 10.0;
// One minute for a reading; the limit below it, for a late reply, is ten minutes. Both fit easily
// in the 32-bit fields they end in.
const uint64_t READING_LIMIT_MILLISECONDS = 60000;
const uint64_t SLOW_LIMIT_MILLISECONDS = 600000;
const size_t SERIAL_LIMIT = 32;
const uint64_t METER_DRAW_STREAM = 0x424D3137u;  // "BM17": apart from the device's streams
const uint64_t METER_NOISE_STREAM = 0x4E4F495345u;

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string *problem, const std::string &text) {
    *problem = text;
    return false;
}

// One to 32 letters, digits, '-', '_' or '.'. Commas, semicolons, quotes and spaces stay out,
// since *IDN? separates its fields by commas and the meter joins replies with ';'.
bool SerialIsPlain(const std::string &serial) {
    if (serial.empty() || serial.size() > SERIAL_LIMIT)
        return false;
    for (char c : serial) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

// HOST:PORT, [IPV6]:PORT.
bool SplitListen(const std::string &text, std::string *host, std::string *port) {
    size_t colon = std::string::npos;
    if (!text.empty() && text[0] == '[') {
        // For "[::1]:0" the bracket closes at index 4 and the colon must follow at 5, which leaves
        // the host "::1" and the port "0". The brackets are not part of the host.
        size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        *host = text.substr(1, close - 1);
        colon = close + 1;
    } else {
        // The last colon is the separator, so "::1:0" splits into "::1" and "0" and is then
        // refused for the colon left in its host.
        colon = text.rfind(':');
        if (colon == std::string::npos)
            return false;
        *host = text.substr(0, colon);
        if (host->find(':') != std::string::npos)
            return false;  // an IPv6 address goes in brackets
    }
    *port = text.substr(colon + 1);
    uint64_t number = 0;
    // An empty host, as in ":5025" or "[]:5025", is refused here, as is one with a NUL inside,
    // where a C string would end early. Port 0 passes, as it asks for a free port.
    return !host->empty() && host->find('\0') == std::string::npos && port->size() <= 5 &&
           ParseUint64(*port, &number) && number <= 65535;
}

// Both limits are themselves allowed; infinities and NaN are not, even if the text parses as one.
bool Number(const std::string &text, double limitLow, double limitHigh, double *value) {
    return ParseDouble(text, value) && std::isfinite(*value) && *value >= limitLow && *value <= limitHigh;
}

bool Count(const std::string &text, uint64_t limit, uint64_t *value) {
    return ParseUint64(text, value) && *value <= limit;
}

}  // namespace

bool ParseMeterServerOptions(const std::vector<std::string> &arguments, const char *outputsSetting,
                             MeterServerOptions *options, std::string *problem) {
    // Everything is gathered in a local copy, so a command line refused halfway leaves the
    // caller's options as they were.
    MeterServerOptions o;
    uint64_t seed = DEFAULT_METER_SEED;
    bool listenGiven = false, gainGiven = false, offsetGiven = false, thermometerGiven = false;
    bool serialGiven = false, outputsGiven = false, lineGiven = false;
    double gain = 0.0, offset = 0.0, thermometer = 0.0;
    o.spec.noiseMicrovolts = DEFAULT_METER_NOISE_MICROVOLTS;
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string &name = arguments[i];
        // The one option without a value, so it has to be handled before the next argument is
        // taken.
        if (name == "--refuse") {
            o.faults.refuse = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return Fail(problem, name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown option " + Quoted(name));
        // The next argument is the value whatever it looks like, which lets "--gain-ppm -20"
        // through. An option given twice keeps its last value.
        const std::string &value = arguments[++i];
        uint64_t count = 0;
        bool ok = true;
        if (name == "--listen") {
            ok = SplitListen(value, &o.host, &o.port);
            listenGiven = true;
        } else if (name == "--line") {
            // pty, or a serial port's absolute path.
            ok = value == METER_LINE_PTY || (value.size() > 1 && value[0] == '/');
            o.line = value;
            lineGiven = true;
        } else if (name == "--outputs") {
            ok = !value.empty();
            o.outputsPath = value;
            outputsGiven = true;
        } else if (name == "--seed") {
            ok = ParseUint64(value, &seed);
        } else if (name == "--gain-ppm") {
            // The flag records that a value was given, so "--gain-ppm 0" means exactly no gain
            // error and not a drawn one. The offset and the thermometer's error work the same way.
            ok = gainGiven = Number(value, -GAIN_LIMIT_PPM, GAIN_LIMIT_PPM, &gain);
        } else if (name == "--offset-uv") {
            ok = offsetGiven = Number(value, -OFFSET_LIMIT_MICROVOLTS, OFFSET_LIMIT_MICROVOLTS, &offset);
        } else if (name == "--noise-uv") {
            ok = Number(value, 0.0, NOISE_LIMIT_MICROVOLTS, &o.spec.noiseMicrovolts);
        } else if (name == "--digits") {
            // The finest step of the range: 10 V x 10^-7 is 1 microvolt at 6 1/2 digits.
            ok = value == "6.5" || value == "5.5" || value == "4.5";
            // On the 10 V range 5.5 gives step 6, or 1e-5 V, and 4.5 gives step 5, or 1e-4 V. An
            // unknown word also falls to 7, but ok is false by then and the option is refused.
            o.spec.finestStep = value == "4.5" ? 5 : value == "5.5" ? 6 : 7;
        } else if (name == "--serial") {
            ok = serialGiven = SerialIsPlain(value);
            o.spec.serial = value;
        } else if (name == "--reading-ms") {
            ok = Count(value, READING_LIMIT_MILLISECONDS, &count);
            o.spec.readingMilliseconds = static_cast<uint32_t>(count);
        } else if (name == "--thermometer-error") {
            ok = thermometerGiven = Number(value, -THERMOMETER_LIMIT_CELSIUS, THERMOMETER_LIMIT_CELSIUS, &thermometer);
        } else if (name == "--temperature-unit") {
            ok = value == "C" || value == "F" || value == "K";
            // The first character is read only once the word is known to be C, F or K, so an empty
            // value is never indexed.
            o.spec.temperatureUnit = ok ? value[0] : 'C';
        } else if (name == "--unit-command") {
            ok = value == "taken" || value == "ignored" || value == "refused";
            o.spec.unitCommand = value == "ignored"   ? MeterSpec::UnitCommand::Ignored
                                 : value == "refused" ? MeterSpec::UnitCommand::Refused
                                                      : MeterSpec::UnitCommand::Taken;
        } else if (name == "--slow-reply") {
            ok = o.faults.slow.on = Count(value, SLOW_LIMIT_MILLISECONDS, &count);
            o.faults.slowReplyMilliseconds = static_cast<uint32_t>(count);
        } else if (name == "--slow-after") {
            // This sets only the line count; it is --slow-reply that turns the fault on, and the
            // two may come in either order.
            ok = ParseUint64(value, &o.faults.slow.after);
        } else if (name == "--drop-after") {
            // The switch is kept apart from the count because 0 is a valid count: with
            // "--drop-after 0" the very first line is already past it.
            ok = o.faults.drop.on = ParseUint64(value, &o.faults.drop.after);
        } else if (name == "--garble-after") {
            ok = o.faults.garble.on = ParseUint64(value, &o.faults.garble.after);
        } else if (name == "--overload-after") {
            ok = o.faults.overload.on = ParseUint64(value, &o.faults.overload.after);
        } else if (name == "--error-after") {
            ok = o.faults.error.on = ParseUint64(value, &o.faults.error.after);
        } else if (name == "--gone-after") {
            ok = o.faults.gone.on = ParseUint64(value, &o.faults.gone.after);
        } else {
            return Fail(problem, "unknown option " + Quoted(name));
        }
        if (!ok)
            return Fail(problem, name + " cannot take " + Quoted(value));
    }
    // The flags are equal when both were given or neither was, and either case is refused.
    if (listenGiven == lineGiven)
        return Fail(problem, "give --listen HOST:PORT or --line pty|PATH, one of them");
    // A line has no connection to close.
    if (lineGiven && (o.faults.refuse || o.faults.drop.on))
        return Fail(problem, "--refuse and --drop-after need a connection: they are for --listen");
    // Set from the kind of line alone: a serial meter wants SYST:REM before remote commands, one
    // on a socket does not.
    o.spec.remoteRequired = lineGiven;
    // An explicit --outputs wins over the setting; a null or empty setting counts as none.
    if (!outputsGiven && outputsSetting != nullptr && outputsSetting[0] != '\0')
        o.outputsPath = outputsSetting;
    if (o.outputsPath.empty())
        return Fail(problem, "no outputs file: give --outputs PATH or set VANTREL_SIM_OUTPUTS, as for the program");
    // The instrument's own errors, each drawn from the seed unless given.
    SplitMix64 draw(seed ^ METER_DRAW_STREAM);
    // All three values are drawn, in this order, even when an option replaces one. Giving
    // --gain-ppm thus leaves the offset and thermometer error of that seed unchanged. Each draw is
    // stretched from 0..1 to -1..1 and scaled by its limit: 0.75 becomes 0.5, half the limit.
    double drawnGain = (draw.Uniform() * 2.0 - 1.0) * METER_GAIN_SPEC_PPM;
    double drawnOffset = (draw.Uniform() * 2.0 - 1.0) * METER_OFFSET_SPEC_MICROVOLTS;
    double drawnThermometer = (draw.Uniform() * 2.0 - 1.0) * THERMOMETER_SPEC_CELSIUS;
    o.spec.gainPpm = gainGiven ? gain : drawnGain;
    o.spec.offsetMicrovolts = offsetGiven ? offset : drawnOffset;
    o.spec.thermometerErrorCelsius = thermometerGiven ? thermometer : drawnThermometer;
    // A different constant from the one used for the draws, so the noise does not start from the
    // same state as the instrument's errors.
    o.spec.noiseSeed = seed ^ METER_NOISE_STREAM;
    // Seed 42 gives "SIM-42". The largest 64-bit seed has 20 digits and makes 24 characters, still
    // within SERIAL_LIMIT.
    if (!serialGiven)
        o.spec.serial = "SIM-" + std::to_string(seed);
    *options = o;
    return true;
}

}  // namespace vsim
