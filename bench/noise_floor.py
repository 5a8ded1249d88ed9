"""The error that a recalibration cannot help leaving: per calibration option,
the standard error of a least-squares line over the procedure's five points
of 32 averaged samples, given the simulated device's noise and rounding and
the reference meter's resolution, plus the half step that the worst-error
check of `vantrel-sim errors` always finds. bench/README.md derives it.

The simulator's noise and scales are read from its source, so that the floor
follows its model; the procedure's points and sample count are the program's
procedure, and stay fixed here so that a program that strays from them shows.
"""
import math
import re

from bench.vantrel_run import REPO, BenchError

SAMPLES_PER_POINT = 32
ROUNDING_VARIANCE = 1.0 / 12.0  # of rounding to a whole step, in steps squared

# option -> (lowest volts, span, resolution) of the input range it calibrates
INPUT_RANGES = {
    1: (-5.0, 10.0, 17),
    2: (-5.0, 10.0, 18),
    3: (0.0, 5.0, 17),
    4: (0.0, 5.0, 18),
    5: (0.0, 2.5, 17),
    6: (0.0, 1.25, 17),
    7: (0.0, 0.625, 17),
}
DAC_OPTIONS = {8: 0, 9: 1}
DAC_TEST_VOLTS = (0.5, 1.0, 2.0, 3.0, 4.5)
TEMPERATURE_OPTION = 10
# The outputs are measured on the 0 V to +5 V range, through option 3's constants.
DAC_INPUT_OPTION = 3

MODEL_CONSTANTS = {
    "NOISE_COUNTS_COARSE": "simulator/sim_device.cpp",
    "NOISE_COUNTS_FINE": "simulator/sim_device.cpp",
    "NOISE_TEMPERATURE_COUNTS": "simulator/sim_device.cpp",
    "OUTPUT_CHECK_LOW": "simulator/sim_device.cpp",
    "OUTPUT_CHECK_HIGH": "simulator/sim_device.cpp",
    # The device's scales, which the simulator takes from its facts.
    "NOMINAL_KELVIN_PER_COUNT": "device_facts/device_facts.h",
    "COUNTS_OVER_SPAN": "device_facts/device_facts.h",
    "FINE_COUNTS": "device_facts/device_facts.h",
    "DAC_CODE_SPAN": "device_facts/device_facts.h",
    "DAC_FULL_SCALE_V": "device_facts/device_facts.h",
}


def read_model():
    """{name: value} of the simulator's constants that the floor depends on."""
    model = {}
    texts = {}
    for name, path in MODEL_CONSTANTS.items():
        if path not in texts:
            texts[path] = (REPO / path).read_text(encoding="utf-8")
        found = re.search(r"const double " + name + r"\s*=\s*([0-9.eE+-]+)\s*;", texts[path])
        if found is None:
            raise BenchError(f"{path} no longer defines {name}: the noise floor needs its model again")
        model[name] = float(found.group(1))
    return model


def resolution_of(printed):
    """The step of a number as printed: 0.01 for "24.17"."""
    decimals = len(printed.partition(".")[2])
    return 10.0 ** -decimals


def line_weights(xs, x0):
    """How much each point's error moves a least-squares line at x0."""
    n = len(xs)
    mean = sum(xs) / n
    sxx = sum((x - mean) ** 2 for x in xs)
    return [1.0 / n + (x - mean) * (x0 - mean) / sxx for x in xs]


def line_sd(xs, variances, x0):
    """Standard error at x0 of a least-squares line whose points have these
    independent error variances."""
    return math.sqrt(sum(w * w * v for w, v in zip(line_weights(xs, x0), variances)))


def round_half_up(x):
    return math.floor(x + 0.5)


class Floor:
    """One quantity's floor and what it is made of."""

    def __init__(self, option, value, step, line, unit):
        self.option = option
        self.value = value  # what the as-left error is divided by
        self.step = step    # the half step of the check
        self.line = line    # the line's error at the worse end of the checked span
        self.unit = unit


class DeviceFloors:
    """The floors of one device, from where its test points really lie."""

    def __init__(self, model, input_positions, dac0_positions, meter_resolution):
        """input_positions: option -> the five volts that the fit's points
        truly sit at (0 V for the zero reference, then what the meter shows);
        dac0_positions: the volts DAC0 gives at the five output test codes."""
        self.m = model
        self.input_positions = input_positions
        self.dac0_positions = dac0_positions
        self.meter_resolution = meter_resolution

    def volts_per_count(self, span):
        return span / self.m["COUNTS_OVER_SPAN"]

    def reading_variance(self, option):
        """Variance in volts squared of an averaged reading on the option's
        range: the noise of each sample and its rounding to a whole count."""
        _, span, resolution = INPUT_RANGES[option]
        if resolution == 18:
            # Readings at resolution 18 round to counts 256 times finer.
            fine = self.m["FINE_COUNTS"]
            counts = ((self.m["NOISE_COUNTS_FINE"] * fine) ** 2 + ROUNDING_VARIANCE) / fine ** 2
        else:
            counts = self.m["NOISE_COUNTS_COARSE"] ** 2 + ROUNDING_VARIANCE
        return self.volts_per_count(span) ** 2 * counts / SAMPLES_PER_POINT

    def input_point_variances(self, option):
        """Of each fit point's error: the averaged reading's, and the meter's
        rounding (none at the zero reference, whose 0 V is exact)."""
        reading = self.reading_variance(option)
        meter = self.meter_resolution ** 2 * ROUNDING_VARIANCE
        return [reading] + [reading + meter] * 4

    def input_line_sd(self, option, volts):
        return line_sd(self.input_positions[option], self.input_point_variances(option), volts)

    def input_ends(self, option):
        low, span, _ = INPUT_RANGES[option]
        return (low, low + span)

    def input_step(self, option):
        _, span, resolution = INPUT_RANGES[option]
        step = 0.5 * self.volts_per_count(span)
        return step / self.m["FINE_COUNTS"] if resolution == 18 else step

    def input_floor(self, option):
        step = self.input_step(option)
        line = max(self.input_line_sd(option, v) for v in self.input_ends(option))
        return Floor(option, step + line, step, line, "V")

    def dac_points(self, option):
        """Where the output's five fit points lie (volts), the codes asked
        for and the codes the output holds."""
        m = self.m
        codes = [v / m["DAC_FULL_SCALE_V"] * m["DAC_CODE_SPAN"] for v in DAC_TEST_VOLTS]
        held = [min(max(round_half_up(c), 0.0), m["DAC_CODE_SPAN"] - 1.0) for c in codes]
        if DAC_OPTIONS[option] == 0:
            xs = self.dac0_positions
        else:
            # No meter watches DAC1; its nominal response puts the points
            # within a few tenths of a percent of where they are.
            xs = [h * self.volts_per_code() for h in held]
        return xs, codes, held

    def volts_per_code(self):
        return self.m["DAC_FULL_SCALE_V"] / self.m["DAC_CODE_SPAN"]

    def dac_ends(self):
        return (self.m["OUTPUT_CHECK_LOW"], self.m["OUTPUT_CHECK_HIGH"])

    def dac_rounding_error(self, option, volts):
        """The line's error at volts that comes of fitting the codes asked
        for where the output holds them rounded: the same codes on every
        device, so a fixed amount rather than a spread."""
        xs, codes, held = self.dac_points(option)
        weights = line_weights(xs, volts)
        return self.volts_per_code() * sum(w * (c - h) for w, c, h in zip(weights, codes, held))

    def dac_floor(self, option):
        """The output is fitted as code against measured volts. Its error at
        V is the line's: the rounding of the requested codes, the noise of
        the measurements, and the error that the input constants they are
        taken through have at V."""
        xs, _, _ = self.dac_points(option)
        reading = self.reading_variance(DAC_INPUT_OPTION)
        line = 0.0
        for volts in self.dac_ends():
            noise = reading * sum(w * w for w in line_weights(xs, volts))
            inputs = self.input_line_sd(DAC_INPUT_OPTION, volts) ** 2
            line = max(line, math.sqrt(self.dac_rounding_error(option, volts) ** 2 + noise + inputs))
        step = 0.5 * self.volts_per_code()
        return Floor(option, step + line, step, line, "V")

    def temperature_counts_variance(self):
        """Of the averaged sensor reading, in counts squared."""
        return (self.m["NOISE_TEMPERATURE_COUNTS"] ** 2 + ROUNDING_VARIANCE) / SAMPLES_PER_POINT

    def temperature_floor(self):
        """One slope from one averaged reading, checked on one noise-free
        reading: the average's noise and rounding, and that reading's
        rounding (a fixed part of a count on each device, spread evenly
        across devices). The entered temperature adds nothing: the simulated
        device's temperature lies on the 0.01 degree grid that vantrel-sim
        prints, so what is typed is exact."""
        counts = self.temperature_counts_variance() + ROUNDING_VARIANCE
        line = self.m["NOMINAL_KELVIN_PER_COUNT"] * math.sqrt(counts)
        return Floor(TEMPERATURE_OPTION, line, 0.0, line, "degC")

    def floor(self, option):
        if option in INPUT_RANGES:
            return self.input_floor(option)
        if option in DAC_OPTIONS:
            return self.dac_floor(option)
        return self.temperature_floor()

    # A faultless calibration, drawn from the same model: what the as-left
    # error would be if the program added nothing. Its ratios to the floor
    # say what the measured ratios should look like.

    def draw_input_errors(self, option, rng):
        """One draw of the five fit points' errors, in volts."""
        reading = math.sqrt(self.reading_variance(option))
        half = 0.5 * self.meter_resolution
        return [rng.gauss(0.0, reading) + (rng.uniform(-half, half) if i > 0 else 0.0) for i in range(5)]

    def draw_line_error(self, xs, errors, volts):
        return sum(w * e for w, e in zip(line_weights(xs, volts), errors))

    def draw_faultless(self, option, rng):
        if option in INPUT_RANGES:
            errors = self.draw_input_errors(option, rng)
            xs = self.input_positions[option]
            worst = max(abs(self.draw_line_error(xs, errors, v)) for v in self.input_ends(option))
            return self.input_step(option) + worst
        if option in DAC_OPTIONS:
            xs, _, _ = self.dac_points(option)
            reading = math.sqrt(self.reading_variance(DAC_INPUT_OPTION))
            noise = [rng.gauss(0.0, reading) for _ in xs]
            inputs = self.draw_input_errors(DAC_INPUT_OPTION, rng)
            input_xs = self.input_positions[DAC_INPUT_OPTION]
            worst = max(abs(self.dac_rounding_error(option, v) + self.draw_line_error(xs, noise, v)
                            - self.draw_line_error(input_xs, inputs, v)) for v in self.dac_ends())
            return 0.5 * self.volts_per_code() + worst
        counts = rng.uniform(-0.5, 0.5) - rng.gauss(0.0, math.sqrt(self.temperature_counts_variance()))
        return self.m["NOMINAL_KELVIN_PER_COUNT"] * abs(counts)
