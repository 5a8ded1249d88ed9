// The simulated bench meter's SCPI (simulator/sim_meter.h) without a
// socket: its headers, its ranges and resolutions, its readings as they are
// rounded and sent, its error queue, and what it reads when no device
// publishes; and the instrument its command line makes. Every expectation
// is worked out by hand from the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "simulator/sim_meter.h"
#include "simulator/sim_meter_options.h"

namespace {

using vsim::MeterInput;
using vsim::MeterSpec;
using vsim::ScpiMeter;

// A meter without errors or noise on a fixed input, that records its waits.
class Meter : public ::testing::Test {
protected:
    Meter() { Make(); }

    void Make() {
        meter_ = std::make_unique<ScpiMeter>(
            spec_,
            [this] {
                reads_++;
                MeterInput in = input_;
                in.volts += step_ * (reads_ - 1);
                return in;
            },
            [this](uint32_t ms) {
                waits_.push_back(ms);
                return !stopping_;
            });
    }

    void Present(double volts, double celsius = 25.0) {
        input_.kind = MeterInput::Present;
        input_.volts = volts;
        input_.celsius = celsius;
    }

    // The reply of a line, "" when it gives none.
    std::string Ask(const std::string &line) {
        std::string reply;
        bool replied = false;
        EXPECT_TRUE(meter_->Execute(line, &reply, &replied)) << line;
        EXPECT_EQ(replied, !reply.empty()) << line;
        return reply;
    }

    // The error queue, drained.
    std::vector<std::string> Errors() {
        std::vector<std::string> errors;
        for (int i = 0; i < 20; i++) {
            std::string error = Ask("SYST:ERR?");
            if (error == "+0,\"No error\"")
                return errors;
            errors.push_back(error);
        }
        ADD_FAILURE() << "the error queue never empties";
        return errors;
    }

    MeterSpec spec_{"SN-1", 7, 0.0, 0.0, 0.0, 0.0, 0, 1};
    MeterInput input_;
    double step_ = 0.0;  // the input rises by this at each read
    int reads_ = 0;
    std::vector<uint32_t> waits_;
    bool stopping_ = false;
    std::unique_ptr<ScpiMeter> meter_;
};

TEST_F(Meter, HeadersInShortAndLongFormsAnyCase) {
    Present(1.25);
    const char *const reading = "+1.25000000E+00";
    struct Case {
        const char *line;
        std::string reply;
    };
    const Case cases[] = {
        {"*IDN?", "Simulated,BM-17,SN-1,1.0"},
        {"*idn?", "Simulated,BM-17,SN-1,1.0"},
        {"MEAS:VOLT:DC?", reading},
        {":measure:voltage:dc?", reading},
        {"MEASure:VOLTage?", reading},
        {"Meas:Volt?", reading},
        {"READ?", reading},
        {"SENSe:VOLTage:DC:RESolution?", "+1.00000000E-06"},
        {"volt:res?", "+1.00000000E-06"},
        {"VOLT:DC:RANG?", "+1.00000000E+01"},
        {"SYSTem:ERRor:NEXT?", "+0,\"No error\""},
        {"syst:err?", "+0,\"No error\""},
        {"SAMPle:COUNt?", "+1"},
        {"CONF?", "\"VOLT +1.00000000E+01,+1.00000000E-06\""},
        {"*OPC?", "1"},
        {"  *IDN?  ", "Simulated,BM-17,SN-1,1.0"},
        {"*CLS", ""},
        {"CONFIGURE:VOLTAGE:DC 10,1E-6", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Ask(c.line), c.reply) << c.line;
        EXPECT_TRUE(Errors().empty()) << c.line;
    }
}

TEST_F(Meter, WrongHeadersAndParametersGoToTheQueue) {
    Present(1.0);
    struct Case {
        const char *line;
        const char *error;
    };
    const Case cases[] = {
        {"MEAS:VOLTA?", "-113,\"Undefined header\""},          // neither VOLT nor VOLTAGE
        {"READ", "-113,\"Undefined header\""},                 // the query without its '?'
        {"*CLS?", "-113,\"Undefined header\""},
        {"CONF:VOLT:DC:FAST 10", "-113,\"Undefined header\""},
        {"SYST::ERR?", "-102,\"Syntax error\""},
        {"MEAS:VOLT\x01?", "-102,\"Syntax error\""},
        {"\xff\xfe\x80", "-102,\"Syntax error\""},
        {"*IDN? 1", "-108,\"Parameter not allowed\""},
        {"CONF:VOLT:DC 10,1e-6,5", "-108,\"Parameter not allowed\""},
        {"CONF:VOLT:DC ,1e-6", "-109,\"Missing parameter\""},
        {"CONF:VOLT:DC ten", "-104,\"Data type error\""},
        {"CONF:VOLT:DC 10V", "-104,\"Data type error\""},
        {"CONF:VOLT:DC 1201", "-222,\"Data out of range\""},
        {"CONF:VOLT:DC 1e999", "-222,\"Data out of range\""},
        {"CONF:VOLT:DC 10,0", "-222,\"Data out of range\""},
        {"CONF:VOLT:DC 10,-1e-6", "-222,\"Data out of range\""},
        {"SAMP:COUN", "-109,\"Missing parameter\""},
        {"SAMP:COUN 0", "-222,\"Data out of range\""},
        {"SAMP:COUN 1001", "-222,\"Data out of range\""},
        {"SAMP:COUN 2.5", "-224,\"Illegal parameter value\""},
        {"SAMP:COUN 2,3", "-108,\"Parameter not allowed\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Ask(c.line), "") << c.line;
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error}) << c.line;
    }
    // None of them changed the configuration.
    EXPECT_EQ(Ask("CONF?;SAMP:COUN?"), "\"VOLT +1.00000000E+01,+1.00000000E-06\";+1");
}

// CONF:VOLT:DC RANGE,RESOLUTION: the range that holds RANGE up to 1.2
// times itself; the coarsest resolution at least as fine as asked, 10^-4
// of the range at the coarsest, 10^-7 (6 1/2 digits) or 10^-6 (5 1/2) at
// the finest, which a finer request gets.
TEST_F(Meter, RangeAndResolutionTaken) {
    struct Case {
        const char *parameters;
        int finestStep;
        const char *range;
        const char *resolution;
    };
    const Case cases[] = {
        {"10,1e-6", 7, "+1.00000000E+01", "+1.00000000E-06"},
        {"10,1e-9", 7, "+1.00000000E+01", "+1.00000000E-06"},  // finer than it can: the finest
        {"10,3e-6", 7, "+1.00000000E+01", "+1.00000000E-06"},
        {"10,1e-5", 7, "+1.00000000E+01", "+1.00000000E-05"},
        {"10,MAX", 7, "+1.00000000E+01", "+1.00000000E-03"},
        {"10,1", 7, "+1.00000000E+01", "+1.00000000E-03"},
        {"10,MIN", 7, "+1.00000000E+01", "+1.00000000E-06"},
        {"+1.0E+01,DEF", 7, "+1.00000000E+01", "+1.00000000E-06"},
        {"1,1e-6", 7, "+1.00000000E+00", "+1.00000000E-06"},
        {"1", 7, "+1.00000000E+00", "+1.00000000E-07"},
        {"0.1", 7, "+1.00000000E-01", "+1.00000000E-08"},
        {"0", 7, "+1.00000000E-01", "+1.00000000E-08"},
        {"11", 7, "+1.00000000E+01", "+1.00000000E-06"},   // within 1.2 x 10 V
        {"12.5", 7, "+1.00000000E+02", "+1.00000000E-05"},
        {"-10", 7, "+1.00000000E+01", "+1.00000000E-06"},
        {"MIN", 7, "+1.00000000E-01", "+1.00000000E-08"},
        {"MAX,MIN", 7, "+1.00000000E+03", "+1.00000000E-04"},
        {"DEF", 7, "+1.00000000E+01", "+1.00000000E-06"},
        {"", 7, "+1.00000000E+01", "+1.00000000E-06"},
        {"10,1e-6", 6, "+1.00000000E+01", "+1.00000000E-05"},
        {"10", 6, "+1.00000000E+01", "+1.00000000E-05"},
        {"1,2e-5", 6, "+1.00000000E+00", "+1.00000000E-05"},
    };
    for (const Case &c : cases) {
        spec_.finestStep = c.finestStep;
        Make();
        std::string line = std::string("CONF:VOLT:DC ") + c.parameters;
        EXPECT_EQ(Ask(line + ";VOLT:DC:RANG?;VOLT:DC:RES?"), std::string(c.range) + ";" + c.resolution) << line;
        EXPECT_TRUE(Errors().empty()) << line;
    }
}

// Each reading is the input through the meter's gain and offset, rounded
// to the resolution and sent with nine significant digits.
TEST_F(Meter, ReadingsRoundedToTheResolution) {
    struct Case {
        double volts;
        double gainPpm;
        double offsetMicrovolts;
        const char *configure;
        const char *reading;
    };
    const Case cases[] = {
        {1.0004923, 0, 0, "10,1e-6", "+1.00049200E+00"},
        {1.0004927, 0, 0, "10,1e-6", "+1.00049300E+00"},
        {1.0004923, 0, 0, "10,1e-5", "+1.00049000E+00"},
        {-4.2500004, 0, 0, "10,1e-6", "-4.25000000E+00"},
        {-0.0000004, 0, 0, "10,1e-6", "+0.00000000E+00"},  // never "-0"
        {0.012345678, 0, 0, "0.1", "+1.23456800E-02"},
        {2.0, 100, -30, "10", "+2.00017000E+00"},         // 2 V + 200 uV - 30 uV
        {-3.0, -50, 20, "10", "-2.99983000E+00"},         // -3 V + 150 uV + 20 uV
        {12.0, 0, 0, "10", "+1.20000000E+01"},            // 1.2 x range: still a reading
        {12.00001, 0, 0, "10", "+9.90000000E+37"},        // beyond it: the overload
        {-12.5, 0, 0, "10", "-9.90000000E+37"},
        {1.0, 0, 0, "0.1", "+9.90000000E+37"},
        {0.11, 0, 0, "0.1", "+1.10000000E-01"},
        {750.12346, 0, 0, "1000", "+7.50123500E+02"},
    };
    for (const Case &c : cases) {
        spec_.gainPpm = c.gainPpm;
        spec_.offsetMicrovolts = c.offsetMicrovolts;
        Make();
        Present(c.volts);
        std::string line = std::string("CONF:VOLT:DC ") + c.configure;
        Ask(line);
        EXPECT_EQ(Ask("READ?"), c.reading) << c.volts << " V on " << c.configure;
        EXPECT_EQ(Ask("MEAS:VOLT:DC? " + std::string(c.configure)), c.reading) << c.volts << " V";
        EXPECT_TRUE(Errors().empty());
    }
}

// SAMP:COUN n readings, each after its own integration time and each
// reading the input anew (the input rises 1 mV a read here).
TEST_F(Meter, SampleCountReadsTheInputAtEachReading) {
    spec_.readingMilliseconds = 20;
    Make();
    Present(1.0);
    step_ = 0.001;
    EXPECT_EQ(Ask("SAMP:COUN 3;READ?"), "+1.00000000E+00,+1.00100000E+00,+1.00200000E+00");
    EXPECT_EQ(waits_, (std::vector<uint32_t>{20, 20, 20}));
    EXPECT_EQ(Ask("SAMP:COUN?"), "+3");
    // CONFigure and MEASure take one reading again, as a bench meter does.
    EXPECT_EQ(Ask("MEAS:VOLT:DC?"), "+1.00300000E+00");
    EXPECT_EQ(Ask("SAMP:COUN?"), "+1");
    EXPECT_EQ(Ask("SAMP:COUN MAX;SAMP:COUN?"), "+1000");
    std::string many = Ask("READ?");
    EXPECT_EQ(std::count(many.begin(), many.end(), ','), 999);
    Ask("*RST");
    EXPECT_EQ(Ask("SAMP:COUN?;CONF?"), "+1;\"VOLT +1.00000000E+01,+1.00000000E-06\"");
}

TEST_F(Meter, AStopDuringAReadingSendsNothing) {
    Present(1.0);
    stopping_ = true;
    std::string reply = "untouched";
    bool replied = true;
    EXPECT_FALSE(meter_->Execute("*IDN?;READ?", &reply, &replied));
}

TEST_F(Meter, TheQueueKeepsTheOldestAndEndsInOverflow) {
    Ask("FOO");
    Ask("SAMP:COUN 0");
    EXPECT_EQ(Errors(), (std::vector<std::string>{"-113,\"Undefined header\"", "-222,\"Data out of range\""}));
    for (int i = 0; i < 12; i++)
        Ask(i == 0 ? "BAR" : "FOO");
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 10u);
    EXPECT_EQ(errors.front(), "-113,\"Undefined header\"");
    EXPECT_EQ(errors.back(), "-350,\"Queue overflow\"");
    // *RST leaves the queue; *CLS empties it.
    Ask("FOO");
    Ask("*RST");
    EXPECT_EQ(Errors().size(), 1u);
    Ask("FOO;FOO");
    Ask("*CLS");
    EXPECT_TRUE(Errors().empty());
}

// Nothing published: the voltmeter's input is open and reads its own
// offset; the thermometer has no device and says so. A file that cannot be
// read gives SCPI's not-a-number and one error per command.
TEST_F(Meter, WithoutADeviceOrWithADamagedFile) {
    spec_.offsetMicrovolts = 20;
    Make();
    input_.kind = MeterInput::Absent;
    EXPECT_EQ(Ask("MEAS:VOLT:DC?"), "+2.00000000E-05");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Ask("MEAS:TEMP?"), "+9.91000000E+37");
    EXPECT_EQ(Errors(), std::vector<std::string>{"-230,\"Data corrupt or stale;no simulated device publishes its outputs\""});
    input_.kind = MeterInput::Unreadable;
    EXPECT_EQ(Ask("SAMP:COUN 2;READ?"), "+9.91000000E+37,+9.91000000E+37");
    EXPECT_EQ(Errors(), std::vector<std::string>{"-230,\"Data corrupt or stale;the outputs file cannot be read\""});
}

TEST_F(Meter, TheThermometerShowsThousandthsWithItsError) {
    spec_.thermometerErrorCelsius = 0.0123;
    Make();
    Present(0.0, 24.37);
    EXPECT_EQ(Ask("MEAS:TEMP?"), "+2.43820000E+01");  // 24.3823 to the thousandth
    EXPECT_EQ(Ask("MEASure:TEMPerature?"), "+2.43820000E+01");
}

// A thermometer keeps its unit: 24.37 degrees C is 75.866 F and 297.52 K,
// each to the thousandth; *RST goes back to the unit it powers up in.
TEST_F(Meter, TheThermometerAnswersInTheUnitItWasSetTo) {
    spec_.temperatureUnit = 'F';
    Make();
    Present(0.0, 24.37);
    EXPECT_EQ(Ask("UNIT:TEMP?"), "F");
    EXPECT_EQ(Ask("MEAS:TEMP?"), "+7.58660000E+01");
    EXPECT_EQ(Ask("UNIT:TEMP K;MEAS:TEMP?"), "+2.97520000E+02");
    EXPECT_EQ(Ask("unit:temperature cel;MEAS:TEMP?"), "+2.43700000E+01");
    EXPECT_EQ(Ask("*RST;UNIT:TEMP?"), "F");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Ask("UNIT:TEMP R;UNIT:TEMP?"), "F");
    EXPECT_EQ(Errors(), std::vector<std::string>{"-224,\"Illegal parameter value\""});
}

// A thermometer that knows one unit takes UNIT:TEMP without a word and
// keeps it; one that knows no such command says so in its queue.
TEST_F(Meter, AThermometerMayIgnoreOrRefuseTheUnit) {
    spec_.temperatureUnit = 'F';
    spec_.unitCommand = MeterSpec::UnitCommand::Ignored;
    Make();
    Present(0.0, 24.37);
    EXPECT_EQ(Ask("UNIT:TEMP C;MEAS:TEMP?"), "+7.58660000E+01");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Ask("UNIT:TEMP R"), "");
    EXPECT_EQ(Errors(), std::vector<std::string>{"-224,\"Illegal parameter value\""});
    spec_.unitCommand = MeterSpec::UnitCommand::Refused;
    Make();
    EXPECT_EQ(Ask("UNIT:TEMP C;MEAS:TEMP?"), "+7.58660000E+01");
    EXPECT_EQ(Errors(), std::vector<std::string>{"-113,\"Undefined header\""});
}

TEST_F(Meter, TheForcedOverloadAndTheFormatOfNumbers) {
    Present(1.0);
    meter_->ForceOverload(true);
    EXPECT_EQ(Ask("READ?"), "+9.90000000E+37");
    meter_->ForceOverload(false);
    EXPECT_EQ(Ask("READ?"), "+1.00000000E+00");
    EXPECT_EQ(vsim::FormatMeterNumber(-0.0), "+0.00000000E+00");
    EXPECT_EQ(vsim::FormatMeterNumber(123456.789), "+1.23456789E+05");
    EXPECT_EQ(vsim::FormatMeterNumber(-0.000012), "-1.20000000E-05");
}

// Gaussian noise of the rms asked for, the same for the same seed.
TEST_F(Meter, NoiseOfItsRmsRepeatsWithItsSeed) {
    spec_.noiseMicrovolts = 2.0;
    Make();
    Present(0.05);
    std::string first = Ask("CONF:VOLT:DC 0.1;SAMP:COUN 1000;READ?");
    double sum = 0, squares = 0;
    size_t at = 0;
    for (int i = 0; i < 1000; i++) {
        size_t end = first.find(',', at);
        double deviation = std::stod(first.substr(at, end - at)) - 0.05;
        sum += deviation;
        squares += deviation * deviation;
        at = end + 1;
    }
    double mean = sum / 1000, rms = std::sqrt(squares / 1000 - mean * mean);
    EXPECT_NEAR(rms, 2e-6, 0.2e-6);
    EXPECT_NEAR(mean, 0.0, 0.3e-6);
    Make();
    EXPECT_EQ(Ask("CONF:VOLT:DC 0.1;SAMP:COUN 1000;READ?"), first);
    spec_.noiseSeed = 2;
    Make();
    EXPECT_NE(Ask("CONF:VOLT:DC 0.1;SAMP:COUN 1000;READ?"), first);
}

// Lines of random bytes, and valid commands with bytes changed, are never
// more than errors: the meter answers the identity after them and its
// queue stays bounded.
TEST_F(Meter, GarbageIsOnlyEverAnError) {
    Present(1.0);
    const std::string valid[] = {"CONF:VOLT:DC 10,1e-6", "SAMP:COUN 3;READ?", "MEAS:VOLT:DC? 1,MIN", "SYST:ERR?",
                                 "VOLT:DC:RES?;*IDN?", "MEAS:TEMP?", "SAMP:COUN 1e3", "*RST;*CLS"};
    vsim::NoiseSource random(7);
    for (int i = 0; i < 20000; i++) {
        std::string line;
        if (i % 2 == 0) {
            line.resize(random.Next() % 40);
            for (char &c : line)
                c = static_cast<char>(random.Next() % 256);
        } else {
            line = valid[random.Next() % 8];
            for (int changes = 0; changes < 3; changes++)
                line[random.Next() % line.size()] = "0,;:?*. eE+-\"\x00\xff"[random.Next() % 16];
        }
        std::string reply;
        bool replied = false;
        ASSERT_TRUE(meter_->Execute(line, &reply, &replied));
        EXPECT_LE(reply.size(), 16u * 1001u * 3u);
    }
    EXPECT_LE(Errors().size(), static_cast<size_t>(vsim::METER_ERROR_QUEUE_SIZE));
    EXPECT_EQ(Ask("*RST;*IDN?"), "Simulated,BM-17,SN-1,1.0");
}

vsim::MeterServerOptions Options(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--listen", "127.0.0.1:0", "--outputs", "o"});
    vsim::MeterServerOptions options;
    std::string problem;
    EXPECT_TRUE(vsim::ParseMeterServerOptions(arguments, nullptr, &options, &problem)) << problem;
    return options;
}

// Left to its seed, each meter's error lies within the stated one-year
// figure (35 ppm, 50 uV, the thermometer 0.05 degrees), each seed another
// meter; what is given is taken as it is.
TEST(MeterOptions, ErrorsDrawnWithinTheSpecificationOrGiven) {
    std::vector<double> gains;
    for (int seed = 0; seed < 200; seed++) {
        vsim::MeterServerOptions o = Options({"--seed", std::to_string(seed)});
        EXPECT_LE(std::fabs(o.spec.gainPpm), 35.0) << seed;
        EXPECT_LE(std::fabs(o.spec.offsetMicrovolts), 50.0) << seed;
        EXPECT_LE(std::fabs(o.spec.thermometerErrorCelsius), 0.05) << seed;
        EXPECT_EQ(o.spec.serial, "SIM-" + std::to_string(seed));
        gains.push_back(o.spec.gainPpm);
    }
    std::sort(gains.begin(), gains.end());
    EXPECT_LT(gains.front(), -25.0);  // spread over the figure, not bunched
    EXPECT_GT(gains.back(), 25.0);
    EXPECT_EQ(std::unique(gains.begin(), gains.end()), gains.end());
    vsim::MeterServerOptions given =
        Options({"--gain-ppm", "-12.5", "--offset-uv", "3", "--thermometer-error", "0.2", "--noise-uv", "0",
                 "--digits", "5.5", "--serial", "BM17-0042", "--reading-ms", "20"});
    EXPECT_EQ(given.spec.gainPpm, -12.5);
    EXPECT_EQ(given.spec.offsetMicrovolts, 3.0);
    EXPECT_EQ(given.spec.thermometerErrorCelsius, 0.2);
    EXPECT_EQ(given.spec.noiseMicrovolts, 0.0);
    EXPECT_EQ(given.spec.finestStep, 6);
    EXPECT_EQ(given.spec.serial, "BM17-0042");
    EXPECT_EQ(given.spec.readingMilliseconds, 20u);
    EXPECT_EQ(Options({}).spec.noiseMicrovolts, 0.3);
    EXPECT_EQ(Options({"--listen", "[::1]:5025"}).host, "::1");
}

}  // namespace
