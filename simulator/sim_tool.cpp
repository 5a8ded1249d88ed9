/*
 * Runs one verb of the command line and prints its answer. RunVerb checks the arguments first,
 * then reads the settings from the environment and builds a DeviceModel from them. Some verbs are
 * answered by the model alone; the others also need the stored calibration constants, which
 * StoredConstants fetches. Answers go to out and problems to err, with status 2 for a wrong
 * command line and 1 for what fails later. RunSimTool wraps this with a final check that the
 * output was written.
 */
#include "simulator/sim_tool.h"

#include <cmath>

#include "simulator/sim_device.h"
#include "simulator/sim_meter_server.h"
#include "simulator/sim_settings.h"
#include "simulator/sim_state_file.h"
#include "simulator/sim_text.h"

namespace vsim {

namespace {

// The program's uncalibrated code for a voltage, in the program's own
// order of operations, so that the meter shows what the program's DAC0 gives.
const double VOLTS_TO_DAC_CODE = 0.20576131687242796;

const char *const USAGE =
    "usage: vantrel-sim VERB\n"
    "  constants     the 128 stored calibration constants, one a line\n"
    "  meter V       what the reference meter on DAC0/AIN0 reads while DAC0 holds\n"
    "                the uncalibrated code of V volts\n"
    "  temperature   the device's true temperature in degrees Celsius\n"
    "  errors        per calibration option, the worst error the stored constants leave,\n"
    "                in volts (degrees C for option 10)\n"
    "  dac0 V        what the reference meter reads while DAC0 is set to V volts\n"
    "                through the stored constants\n"
    "  truth OPTION [V...]  the error the stored constants leave for one option at each\n"
    "                V volts, one a line, without noise (option 10: the temperature now, no V)\n"
    "  reset         restores the profile's calibration memory in VANTREL_SIM_STATE\n"
    "  meter-server --listen HOST:PORT [OPTION VALUE]...\n"
    "                the reference meter and thermometer on a raw SCPI socket, reading\n"
    "                DAC0 from VANTREL_SIM_OUTPUTS (vantrel-sim meter-server --help)\n"
    "Settings come from the VANTREL_SIM_* environment variables (see simulator/README.md).\n";

const char *const ERRORS_HEADER = "option  worst error the stored constants leave\n";
const int TEMPERATURE_OPTION = 10;

int Usage(std::ostream &err) {
    err << USAGE;
    return 2;
}

int Unusable(std::ostream &err, const std::string &problem) {
    err << "vantrel-sim: " << problem << "\n";
    return 1;
}

// The constants the device holds now: the state file's, else the profile's.
bool StoredConstants(const Settings &settings, const DeviceModel &model, CalTable *table, std::string *problem) {
    if (settings.statePath.empty()) {
        *table = model.ProfileConstants();
        return true;
    }
    // A missing file is created here with the profile's constants, so even a verb that only prints
    // can write the state file.
    return LoadOrCreateState(settings.statePath, settings.profile, settings.seed, model.ProfileConstants(), table,
                             nullptr, problem);
}

// The unit of an option's worst error: degrees for the temperature, else volts.
const char *ErrorUnit(int option) { return option == TEMPERATURE_OPTION ? "degrees C" : "V"; }

// truth OPTION V... for options 1 to 9, truth 10 alone (its volts are unused).
bool TruthArguments(const std::vector<std::string> &arguments, double *option, std::vector<double> *volts) {
    // The option is parsed as a double, so "3.0" passes as 3 while 2.5 fails the floor test.
    // ParseDouble also accepts "nan", which !(*option >= 1) catches because every ordered
    // comparison with NaN is false.
    if (arguments.size() < 2 || !ParseDouble(arguments[1], option) || !(*option >= 1) ||
        *option > TEMPERATURE_OPTION || *option != std::floor(*option))
        return false;
    if (*option == TEMPERATURE_OPTION) {
        // One placeholder voltage makes the loop in RunVerb run once and print one line.
        volts->push_back(0.0);
        return arguments.size() == 2;
    }
    for (size_t i = 2; i < arguments.size(); i++) {
        double value = 0.0;
        if (!ParseDouble(arguments[i], &value) || !std::isfinite(value))
            return false;
        volts->push_back(value);
    }
    // Options 1 to 9 need at least one voltage; "truth 3" alone is a usage error.
    return !volts->empty();
}

}  // namespace

namespace {

int RunVerb(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err) {
    if (arguments.empty())
        return Usage(err);
    const std::string &verb = arguments[0];
    // Handed over before the checks below, since it takes arguments of its own and none of the
    // settings read here are passed to it.
    if (verb == "meter-server")
        return RunMeterServer(std::vector<std::string>(arguments.begin() + 1, arguments.end()), out, err);
    double meterVolts = 0.0;
    double truthOption = 0.0;
    std::vector<double> truthVolts;
    // known ends up true only for a verb with the right number of valid arguments. These four take
    // none, so "constants x" is turned down by the last branch, and an unknown verb on its own
    // simply stays false.
    bool known = verb == "constants" || verb == "temperature" || verb == "errors" || verb == "reset";
    if (verb == "meter" || verb == "dac0")
        known = arguments.size() == 2 && ParseDouble(arguments[1], &meterVolts) && std::isfinite(meterVolts);
    else if (verb == "truth")
        known = TruthArguments(arguments, &truthOption, &truthVolts);
    else if (arguments.size() != 1)
        known = false;
    if (!known)
        return Usage(err);

    Settings settings;
    std::string problem;
    // The order matters: CheckTrace looks at settings that ReadSettingsFromEnvironment must have
    // filled, and is skipped when reading them failed.
    if (!ReadSettingsFromEnvironment(&settings, &problem) || !CheckTrace(settings, &problem))
        return Unusable(err, problem);
    DeviceModel model(settings.profile, settings.seed, settings.deadTemperatureSensor);

    if (verb == "meter") {
        // 1 V becomes about 0.2058 times DAC_CODES. The stored constants play no part, so this
        // verb works without touching the state file.
        double code = model.HeldOutputCode(meterVolts * VOLTS_TO_DAC_CODE * DAC_CODES);
        out << FormatFixed(model.OutputVolts(0, code), 6) << "\n";
        return 0;
    }
    if (verb == "temperature") {
        out << FormatFixed(model.TemperatureCelsius(), 2) << "\n";
        return 0;
    }
    // Stays ahead of StoredConstants, which reports a damaged file as a problem; reset overwrites
    // the file without loading it first.
    if (verb == "reset") {
        if (settings.statePath.empty())
            return Unusable(err, "VANTREL_SIM_STATE is not set, so there is nothing to reset: without a state file "
                                 "nothing outlives a process");
        if (!SaveState(settings.statePath, settings.profile, settings.seed, model.ProfileConstants(), &problem))
            return Unusable(err, problem);
        return 0;
    }
    // Every verb from here on depends on the stored constants, so an unusable state file ends them
    // all with status 1.
    CalTable constants{};
    if (!StoredConstants(settings, model, &constants, &problem))
        return Unusable(err, problem);
    if (verb == "dac0") {
        // The code comes from the stored constants but the voltage from the model, so the printed
        // value differs from the one asked for by what the calibration leaves.
        double code = CodeForVolts(constants, 0, meterVolts);
        // The state file may hold nan or inf as a constant, which can carry through to the code.
        if (!std::isfinite(code))
            return Unusable(err, "DAC0 cannot be set to that voltage: its stored constants give no finite code");
        out << FormatFixed(model.OutputVolts(0, model.HeldOutputCode(code)), 6) << "\n";
        return 0;
    }
    if (verb == "truth") {
        // The cast loses nothing: TruthArguments let through only whole numbers from 1 to 10.
        int option = static_cast<int>(truthOption);
        // Lines are gathered first and printed after the loop, so a refused option leaves no
        // partial answer on out.
        std::string lines;
        for (double volts : truthVolts) {
            double error = 0.0;
            if (!model.TrueError(constants, option, settings.edition, volts, &error))
                return Unusable(err, "option " + std::to_string(option) + " is not on this edition");
            lines += FormatG17(error) + "\n";
        }
        out << lines;
        return 0;
    }
    if (verb == "constants") {
        for (double constant : constants)
            out << FormatG17(constant) << "\n";
        return 0;
    }
    // Only "errors" gets this far, as each other known verb has returned above. A new verb needs
    // its own branch before this point.
    out << ERRORS_HEADER;
    for (const QuantityError &error : model.WorstErrors(constants, settings.edition))
        out << error.option << "  " << FormatFixed(error.worst, 9) << " " << ErrorUnit(error.option) << "\n";
    return 0;
}

}  // namespace

int RunSimTool(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err) {
    int status = RunVerb(arguments, out, err);
    // An answer that never arrived is no success: "constants > file" on a
    // full disk must fail.
    out.flush();
    // A verb that already failed keeps its own status and message; only a status of 0 is turned
    // into 1 here.
    if (!out.good() && status == 0)
        return Unusable(err, "its output cannot be written");
    return status;
}

}  // namespace vsim
