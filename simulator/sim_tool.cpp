/*
 * Carries out one verb of the vantrel-sim command and turns the outcome into an exit status: 0 for
 * an answer, 1 when the settings, the state file or the device do not allow one, 2 for a wrong
 * command line. RunVerb checks the arguments in full before it reads the settings, so a mistyped
 * command never touches the state file; meter-server is handed on before that. Verbs that change
 * the file then act and return, those that need only the age look at the file without making it,
 * and the rest load the constants, making the file if need be. RunSimTool wraps this and checks
 * that the output got out.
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
    "  drift OPTION [V...]  the true drift a year of that error at each V, one a line: the\n"
    "                device's trend, without its random walk and its steps\n"
    "  ahead STEP COUNT OPTION [V...]  that error STEP, 2 STEP, ... COUNT STEP days on, the\n"
    "                constants kept: a line each, the days then the errors (from 0 days)\n"
    "  age           the device's age in days\n"
    "  age DAYS      moves the device's time in VANTREL_SIM_STATE on by DAYS whole days\n"
    "  shocks        the days of its age on which a shock struck it, one a line\n"
    "  reset         restores the profile's calibration memory in VANTREL_SIM_STATE\n"
    "  meter-server --listen HOST:PORT [OPTION VALUE]...\n"
    "                the reference meter and thermometer on a raw SCPI socket, reading\n"
    "                DAC0 from VANTREL_SIM_OUTPUTS (vantrel-sim meter-server --help)\n"
    "Settings come from the VANTREL_SIM_* environment variables (see simulator/README.md).\n";

const char *const ERRORS_HEADER = "option  worst error the stored constants leave\n";
// Also the highest option that TruthArguments accepts.
const int TEMPERATURE_OPTION = 10;

int Usage(std::ostream &err) {
    err << USAGE;
    return 2;
}

int Unusable(std::ostream &err, const std::string &problem) {
    err << "vantrel-sim: " << problem << "\n";
    return 1;
}

// The constants the device holds now, the state file's (made when absent)
// or else the profile's, and the device at its age.
bool StoredDevice(const Settings &settings, DeviceModel *model, CalTable *table, std::string *problem) {
    // The setting is only a starting value: with a state path, LoadOrCreateState replaces it by
    // the file's age, which is 0 for a file it has just made. The model is aged afterwards, when
    // the right age is known.
    uint32_t ageDays = settings.ageDays;
    *table = model->ProfileConstants();
    if (!settings.statePath.empty() && !LoadOrCreateState(settings.statePath, settings.profile, settings.seed,
                                                          model->ProfileConstants(), table, nullptr, problem,
                                                          &ageDays))
        return false;
    model->SetAge(ageDays, settings.shocks);
    return true;
}

// The device at its age, for the verbs that need no constants: the state
// file is read but never made (none: age 0).
bool AgedDevice(const Settings &settings, DeviceModel *model, std::string *problem) {
    uint32_t ageDays = settings.ageDays;
    if (!settings.statePath.empty()) {
        // Filled by the read and then dropped. The file is still checked whole, so a damaged
        // constant fails even a verb that wants nothing but the age.
        CalTable table{};
        bool exists = false;
        if (!ReadStateIfPresent(settings.statePath, settings.profile, settings.seed, &table, &exists, problem,
                                &ageDays))
            return false;
    }
    model->SetAge(ageDays, settings.shocks);
    return true;
}

// A whole number from 0 to most, as a verb's argument.
bool WholeArgument(const std::string &text, uint32_t most, uint32_t *value) {
    // Parsed in 64 bits and compared before it is narrowed: 4294967297 is refused here, where a
    // direct cast to 32 bits would make it 1.
    uint64_t parsed = 0;
    if (!ParseUint64(text, &parsed) || parsed > most)
        return false;
    *value = static_cast<uint32_t>(parsed);
    return true;
}

// The unit of an option's worst error: degrees for the temperature, else volts.
const char *ErrorUnit(int option) { return option == TEMPERATURE_OPTION ? "degrees C" : "V"; }

// OPTION V... for options 1 to 9, OPTION 10 alone (its volts are unused),
// from arguments[first] on: truth's, drift's and ahead's.
bool TruthArguments(const std::vector<std::string> &arguments, size_t first, double *option,
                    std::vector<double> *volts) {
    // Written as !(x >= 1) so that not-a-number, which is false in every comparison, is refused
    // too. The floor test refuses 2.5, and the upper bound makes RunVerb's later cast to int
    // exact.
    if (arguments.size() < first + 1 || !ParseDouble(arguments[first], option) || !(*option >= 1) ||
        *option > TEMPERATURE_OPTION || *option != std::floor(*option))
        return false;
    if (*option == TEMPERATURE_OPTION) {
        // One placeholder voltage, so that the loops in TruthLines run once and print a single
        // value for the temperature. Volts given after option 10 are an error, not ignored.
        volts->push_back(0.0);
        return arguments.size() == first + 1;
    }
    for (size_t i = first + 1; i < arguments.size(); i++) {
        double value = 0.0;
        if (!ParseDouble(arguments[i], &value) || !std::isfinite(value))
            return false;
        volts->push_back(value);
    }
    // Options 1 to 9 need at least one voltage, so "truth 3" by itself gets the usage text.
    return !volts->empty();
}

// What truth, drift and ahead print for an option the edition has.
std::string TruthLines(DeviceModel *model, const CalTable &constants, const Settings &settings,
                       const std::string &verb, int option, const std::vector<double> &volts, uint32_t step,
                       uint32_t count) {
    // RunVerb has already refused an option that the edition lacks, which is why the results of
    // the model's calls are not tested here.
    std::string lines;
    if (verb != "ahead") {
        for (double v : volts) {
            double value = 0.0;
            if (verb == "truth")
                model->TrueError(constants, option, settings.edition, v, &value);
            else
                model->TrendRate(constants, option, settings.edition, v, &value);
            lines += FormatG17(value) + "\n";
        }
        return lines;
    }
    // Looking ahead moves the model's own clock, so today's age is kept here and put back after
    // the loop.
    uint32_t now = model->AgeDays();
    // Prints count + 1 lines, today's first: "ahead 30 3" gives lines for 0, 30, 60 and 90 days.
    // The 32-bit product i * step cannot wrap, because RunVerb has held step times count within
    // the oldest age. Only the device ages; the constants stay the same on every line.
    for (uint32_t i = 0; i <= count; i++) {
        model->SetAge(now + i * step, settings.shocks);
        lines += std::to_string(i * step);
        for (double v : volts) {
            double error = 0.0;
            model->TrueError(constants, option, settings.edition, v, &error);
            // piece by piece: GCC 12 warns falsely of " " + a string (-Wrestrict)
            lines += ' ';
            lines += FormatG17(error);
        }
        lines += "\n";
    }
    model->SetAge(now, settings.shocks);
    return lines;
}

}  // namespace

namespace {

int RunVerb(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err) {
    if (arguments.empty())
        return Usage(err);
    const std::string &verb = arguments[0];
    // Goes before the checks below, which know nothing of this verb's options; everything after
    // the verb is passed on.
    if (verb == "meter-server")
        return RunMeterServer(std::vector<std::string>(arguments.begin() + 1, arguments.end()), out, err);
    double meterVolts = 0.0;
    double truthOption = 0.0;
    std::vector<double> truthVolts;
    uint32_t days = 0;  // age's DAYS; ahead's STEP
    uint32_t count = 0; // ahead's COUNT
    // "age" is two verbs in one: alone it prints the age, with one argument it changes the state
    // file. With more arguments it is neither, and the last branch below refuses it.
    bool moveOn = verb == "age" && arguments.size() == 2;
    // Covers the verbs that can stand alone. The chain below decides afresh for those that take
    // arguments, and withdraws the yes when one of these is given arguments it does not take.
    bool known = verb == "constants" || verb == "temperature" || verb == "errors" || verb == "reset" ||
                 verb == "age" || verb == "shocks";
    if (verb == "meter" || verb == "dac0")
        known = arguments.size() == 2 && ParseDouble(arguments[1], &meterVolts) && std::isfinite(meterVolts);
    else if (verb == "truth" || verb == "drift")
        known = TruthArguments(arguments, 1, &truthOption, &truthVolts);
    else if (verb == "ahead")
        known = arguments.size() >= 4 && WholeArgument(arguments[1], DEVICE_AGE_MOST_DAYS, &days) && days > 0 &&
                WholeArgument(arguments[2], DEVICE_AGE_MOST_DAYS, &count) &&
                TruthArguments(arguments, 3, &truthOption, &truthVolts);
    else if (moveOn)
        known = WholeArgument(arguments[1], DEVICE_AGE_MOST_DAYS, &days);
    else if (arguments.size() != 1)
        known = false;
    // Past this point the parsed arguments are complete and in range, and the code below relies on
    // that without checking again.
    if (!known)
        return Usage(err);

    Settings settings;
    std::string problem;
    // The trace is checked only for settings that were understood, so problem tells of the first
    // thing that went wrong.
    if (!ReadSettingsFromEnvironment(&settings, &problem) || !CheckTrace(settings, &problem))
        return Unusable(err, problem);
    // The model has no age from the settings or the file yet. AgedDevice or StoredDevice must set
    // it before a verb asks about the device's present state; moving time on and resetting need
    // only the profile's constants.
    DeviceModel model(settings.profile, settings.seed, settings.deadTemperatureSensor);

    if (moveOn) {
        if (settings.statePath.empty())
            return Unusable(err, "VANTREL_SIM_STATE is not set, so there is no device whose time can move on: "
                                 "without a state file nothing outlives a process (VANTREL_SIM_AGE_DAYS gives "
                                 "such a device its age)");
        uint32_t ageDays = 0;
        // The profile's constants are used only when there is no file yet. "age 0" is allowed and
        // still writes, so it can make a new file at age 0.
        if (!AgeState(settings.statePath, settings.profile, settings.seed, model.ProfileConstants(), days, &ageDays,
                      &problem))
            return Unusable(err, problem);
        return 0;
    }
    if (verb == "reset") {
        if (settings.statePath.empty())
            return Unusable(err, "VANTREL_SIM_STATE is not set, so there is nothing to reset: without a state file "
                                 "nothing outlives a process");
        // Works on a damaged file too, since SaveState does not insist on being able to read the
        // old one. The device's age is kept where it can be read.
        if (!SaveState(settings.statePath, settings.profile, settings.seed, model.ProfileConstants(), &problem))
            return Unusable(err, problem);
        return 0;
    }
    // Only the printing form of age gets here, as the one with DAYS has returned. These four can
    // be asked without leaving a new state file behind.
    if (verb == "meter" || verb == "temperature" || verb == "age" || verb == "shocks") {
        if (!AgedDevice(settings, &model, &problem))
            return Unusable(err, problem);
    }
    if (verb == "age") {
        out << model.AgeDays() << "\n";
        return 0;
    }
    if (verb == "shocks") {
        for (uint32_t day : model.ShockDays())
            out << day << "\n";
        return 0;
    }
    if (verb == "meter") {
        // The program's own uncalibrated code, so that the meter shows what
        // the program's DAC0 gives.
        double code = model.HeldOutputCode(NominalDacCode(meterVolts));
        out << FormatFixed(model.OutputVolts(0, code), 6) << "\n";
        return 0;
    }
    if (verb == "temperature") {
        out << FormatFixed(model.TemperatureCelsius(), 2) << "\n";
        return 0;
    }
    // The remaining verbs depend on the stored constants, so from here on a missing state file is
    // created, even by a verb that only prints.
    CalTable constants{};
    if (!StoredDevice(settings, &model, &constants, &problem))
        return Unusable(err, problem);
    if (verb == "dac0") {
        // The difference from meter lies in the code: here the stored constants turn volts into
        // it, so the reading shows how well they suit the device; meter passes them by.
        double code = CodeForVolts(constants, 0, meterVolts);
        // A state file may hold nan or inf as constants, and these can carry through to the code.
        // The argument was valid, so the status is 1 and not the usage text's 2.
        if (!std::isfinite(code))
            return Unusable(err, "DAC0 cannot be set to that voltage: its stored constants give no finite code");
        out << FormatFixed(model.OutputVolts(0, model.HeldOutputCode(code)), 6) << "\n";
        return 0;
    }
    if (verb == "truth" || verb == "drift" || verb == "ahead") {
        int option = static_cast<int>(truthOption);
        double error = 0.0;
        // Asked at 0 V only to learn whether the edition has the option; the error it yields is
        // not used.
        if (!model.TrueError(constants, option, settings.edition, 0.0, &error))
            return Unusable(err, "option " + std::to_string(option) + " is not on this edition");
        // Multiplied in 64 bits: 65536 steps of 65536 days make 2^32, which would be 0 in 32 bits
        // and pass. For a device 65000 days old, "ahead 100 5" fits in the 536 days left and
        // "ahead 100 6" does not.
        if (verb == "ahead" && static_cast<uint64_t>(days) * count > DEVICE_AGE_MOST_DAYS - model.AgeDays())
            return Unusable(err, "the device is " + std::to_string(model.AgeDays()) + " days old: " +
                                     std::to_string(static_cast<uint64_t>(days) * count) +
                                     " days on would pass the oldest it may be, " +
                                     std::to_string(DEVICE_AGE_MOST_DAYS) + " days");
        out << TruthLines(&model, constants, settings, verb, option, truthVolts, days, count);
        return 0;
    }
    if (verb == "constants") {
        // Uses the same formatting as the state file, so the lines match the constants stored
        // there digit for digit.
        for (double constant : constants)
            out << FormatG17(constant) << "\n";
        return 0;
    }
    // Only errors is left: each other known verb has returned by now, so a new verb must be
    // handled above this line.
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
    // Buffered output may fail only when flushed, hence the test after it. A verb that has already
    // failed keeps its own status and message.
    if (!out.good() && status == 0)
        return Unusable(err, "its output cannot be written");
    return status;
}

}  // namespace vsim
