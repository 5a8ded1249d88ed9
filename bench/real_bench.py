"""A real bench around the simulated Vantrel, for bench.verification:

- reference meters that err as real ones do: each instrument has a fixed
  error of its own on each range, drawn within the range's stated accuracy,
  and shows its reading to the digits it has;
- a thermometer likewise;
- the standards file that names them, in vantrel-device's format;
- devices found near their limits: constants written into the simulated
  device's state so that each quantity's worst point at verify's test
  voltages lies at a chosen multiple of its limit of error.

Python 3 standard library only.
"""
import math
import os

from bench.vantrel_run import BenchError, tool
from tests.reliability.device_bench import fnv1a64

# The limits of error, ±(fraction of reading + fixed), from device_facts/accuracy.cpp;
# bench.verification checks them against every record it reads.
LIMITS = {1: (0.0001, 0.0005), 2: (0.00005, 0.0001), 3: (0.0001, 0.00025), 4: (0.00005, 0.00005),
          5: (0.0001, 0.00015), 6: (0.0001, 0.00008), 7: (0.0001, 0.00005), 8: (0.0005, 0.002),
          9: (0.0005, 0.002), 10: (0.0, 0.5)}
INPUT_OPTIONS = (1, 2, 3, 4, 5, 6, 7)
APEX_OPTIONS = (2, 4)
# Each input option's stored slope and offset slots, and the top of the
# positive span that verify tests (simulator/README.md, doc/verification.md).
INPUT_SLOTS = {1: (16, 17), 2: (64, 65), 3: (0, 1), 4: (48, 49), 5: (2, 3), 6: (4, 5), 7: (6, 7)}
INPUT_TOP = {1: 5.0, 2: 5.0, 3: 5.0, 4: 5.0, 5: 2.5, 6: 1.25, 7: 0.625}
OUTPUT_SLOTS = {8: (32, 33), 9: (34, 35)}
TEMPERATURE_SLOT = 36
# The voltages verify sets DAC0 (and DAC1) to, as it prints them.
VERIFY_VOLTS = ("0.300", "0.450", "0.600", "1.200", "2.400", "3.600", "4.500")
DAC_LAST_CODE = 4095
KELVIN_AT_ZERO_CELSIUS = 273.15
STANDARDS_DUE = "2099-12-31"
# The standards file's word for an accuracy stated as a data sheet states
# it: a limit with no confidence level, which verify takes as a rectangle;
# and for one a calibration certificate states, with its coverage factor.
LIMIT_KIND = "specification"
CERTIFICATE_K = 2.0
CERTIFICATE_KIND = f"expanded uncertainty k = {CERTIFICATE_K:g}"


def meter_range_line(full_scale, reading_percent, part, kind=LIMIT_KIND):
    """A standards file's line for one meter range; part is "Q % of range"
    or "F V"."""
    return f"meter range {full_scale:g} V: {reading_percent} % of reading + {part}, {kind}\n"


def thermometer_line(celsius):
    """A standards file's line for a thermometer's stated accuracy."""
    return f"thermometer accuracy {celsius:g} degrees C, {LIMIT_KIND}\n"


class MeterRange:
    """One DC voltage range: full scale, accuracy ±(reading_fraction of the
    reading + range_fraction of full scale) for one year, and the decimals
    it shows."""

    def __init__(self, full_scale, reading_fraction, range_fraction, decimals):
        self.full_scale = full_scale
        self.reading_fraction = reading_fraction
        self.range_fraction = range_fraction
        self.decimals = decimals

    def fixed(self):
        return self.range_fraction * self.full_scale


class MeterClass:
    """A kind of bench multimeter: its ranges, lowest first, and whether it
    autoranges (else it stays on its last, 10 V, range)."""

    def __init__(self, key, name, identification, ranges, autoranging):
        self.key = key
        self.name = name
        self.identification = identification  # printable ASCII, for the standards file
        self.ranges = ranges
        self.autoranging = autoranging

    def range_for(self, volts):
        """The range the meter reads volts on: an autoranging meter takes the
        lowest whose 120 % over-range holds them."""
        if self.autoranging:
            for r in self.ranges:
                if abs(volts) <= 1.2 * r.full_scale:
                    return r
        return self.ranges[-1]

    def stated_accuracy(self):
        """(fraction of reading, fixed volts) that holds on every range it uses."""
        used = self.ranges if self.autoranging else self.ranges[-1:]
        return max(r.reading_fraction for r in used), max(r.fixed() for r in used)


# One-year figures of typical bench meters (10 V: the figures the brief of
# this bench gives; 1 V: typical of the same meters' data sheets).
SIX_AND_A_HALF_10V = MeterRange(10.0, 35e-6, 5e-6, 5)
SIX_AND_A_HALF_1V = MeterRange(1.0, 40e-6, 7e-6, 6)
FIVE_AND_A_HALF_10V = MeterRange(10.0, 150e-6, 30e-6, 4)
FIVE_AND_A_HALF_1V = MeterRange(1.0, 150e-6, 40e-6, 5)
METER_CLASSES = (
    MeterClass("6.5-10V", "6½-digit, 10 V range", "Bench multimeter, 6.5 digits, on its 10 V range",
               (SIX_AND_A_HALF_1V, SIX_AND_A_HALF_10V), False),
    MeterClass("6.5-auto", "6½-digit, autoranging 1 V/10 V", "Bench multimeter, 6.5 digits, autoranging",
               (SIX_AND_A_HALF_1V, SIX_AND_A_HALF_10V), True),
    MeterClass("5.5-10V", "5½-digit, 10 V range", "Bench multimeter, 5.5 digits, on its 10 V range",
               (FIVE_AND_A_HALF_1V, FIVE_AND_A_HALF_10V), False),
    MeterClass("5.5-auto", "5½-digit, autoranging 1 V/10 V", "Bench multimeter, 5.5 digits, autoranging",
               (FIVE_AND_A_HALF_1V, FIVE_AND_A_HALF_10V), True),
)

# A probe thermometer: ±0.1 degrees C, showing hundredths.
THERMOMETER_ACCURACY = 0.1
THERMOMETER_DECIMALS = 2


# How a bench's meter errs against what its standards file states:
# - "drawn": the data sheet's meters, each one's gain and offset on each
#   range drawn evenly within the two parts of the range's stated accuracy,
#   so that the population fills the data sheet's rectangles;
# - "at limit": one meter exactly at its data sheet's limit, gain and
#   offset both at their part's edge with one sign drawn, its error the
#   whole stated accuracy at every reading (the rectangle describes the
#   population of meters, not this one);
# - "at edges": gain and offset each at its part's edge, their signs drawn
#   apart, so that at some meters they partly cancel;
# - "certificate": a meter known by its calibration certificate, which
#   states the error it leaves on each range as an expanded uncertainty
#   U(V) = P * V + Q * R with k = 2: its error at every reading drawn as the
#   certificate says of it, z * U(V) / k with one z of a standard normal a
#   range (gain z * P / k, offset z * Q * R / k), so that the stated U is
#   neither more nor less than right at any reading.
METER_ERRORS = ("drawn", "at limit", "at edges", "certificate")


class Meter:
    """One instrument of a class, erring on each of its ranges as errors
    (METER_ERRORS) says."""

    def __init__(self, meter_class, rng, errors="drawn"):
        self.meter_class = meter_class
        self.errors = []
        for r in meter_class.ranges:
            if errors == "drawn":
                self.errors.append((rng.uniform(-r.reading_fraction, r.reading_fraction),
                                    rng.uniform(-r.fixed(), r.fixed())))
            elif errors == "at limit":
                sign = rng.choice((-1.0, 1.0))
                self.errors.append((sign * r.reading_fraction, sign * r.fixed()))
            elif errors == "at edges":
                self.errors.append((rng.choice((-1.0, 1.0)) * r.reading_fraction, rng.choice((-1.0, 1.0)) * r.fixed()))
            else:
                z = rng.gauss(0.0, 1.0)
                self.errors.append((z * r.reading_fraction / CERTIFICATE_K, z * r.fixed() / CERTIFICATE_K))

    def shows(self, volts):
        """What the display shows for a true input of volts, as typed."""
        r = self.meter_class.range_for(volts)
        gain, offset = self.errors[self.meter_class.ranges.index(r)]
        return f"{volts * (1.0 + gain) + offset:.{r.decimals}f}"


class Thermometer:
    def __init__(self, rng):
        self.offset = rng.uniform(-THERMOMETER_ACCURACY, THERMOMETER_ACCURACY)

    def shows(self, celsius):
        return f"{celsius + self.offset:.{THERMOMETER_DECIMALS}f}"


def percent_text(fraction):
    """A fraction as the standards file states it in percent, exactly."""
    return f"{fraction * 100:.10g}"


def standards_text(meter_class, name, errors="drawn"):
    """A standards file for the bench's meter and thermometer: each range
    the meter reads on with its stated one-year accuracy (a limit, not an
    uncertainty), or for a meter known by its certificate ("certificate",
    METER_ERRORS) the same figures as the certificate's expanded
    uncertainty with its k; the thermometer's as a limit. name tells the
    instruments apart."""
    used = meter_class.ranges if meter_class.autoranging else meter_class.ranges[-1:]
    kind = CERTIFICATE_KIND if errors == "certificate" else LIMIT_KIND
    ranges = "".join(meter_range_line(r.full_scale, percent_text(r.reading_fraction),
                                      f"{percent_text(r.range_fraction)} % of range", kind) for r in used)
    return ("vantrel-device standards 2\n"
            f"meter identification {meter_class.identification}, simulated instrument {name}\n"
            f"meter certificate BENCH-M-{name}\n"
            f"meter due {STANDARDS_DUE}\n"
            + ranges +
            f"thermometer identification Probe thermometer, simulated instrument {name}\n"
            f"thermometer certificate BENCH-T-{name}\n"
            f"thermometer due {STANDARDS_DUE}\n"
            + thermometer_line(THERMOMETER_ACCURACY))


def limit(option, value):
    fraction, fixed = LIMITS[option]
    return fraction * abs(value) + fixed


def write_state(path, seed, constants):
    """The simulator's state file of a factory device holding constants."""
    body = f"vantrel-sim state 1 factory {seed}\n" + "".join("%.17g\n" % c for c in constants)
    data = body + "end fnv1a64 %016x\n" % fnv1a64(body.encode())
    temporary = path + ".new"
    with open(temporary, "w") as f:
        f.write(data)
    os.replace(temporary, path)


def truths(programs, settings, option, volts):
    """The error the stored constants leave for option at each of volts."""
    text = tool(programs, settings, "truth", str(option), *[repr(v) for v in volts])
    return [float(line) for line in text.split()]


def held_code(constants, option, volts):
    """The whole code an output holds when set to volts through constants."""
    slope, offset = OUTPUT_SLOTS[option]
    return min(max(math.floor(volts * constants[slope] + constants[offset] + 0.5), 0), DAC_LAST_CODE)


def shape(rng):
    """A line a + b·x over x in [0, 1], of unit size, in a random direction:
    offset errors, gain errors and mixtures of both."""
    angle = rng.uniform(0.0, 2.0 * math.pi)
    return math.cos(angle), math.sin(angle)


def place_input(programs, settings, constants, option, points, ratio, rng):
    """New slope and offset for an input option, so that its noise-free
    error, a line in the volts, is ratio times the limit at its worst point."""
    slope_slot, offset_slot = INPUT_SLOTS[option]
    s, c = constants[slope_slot], constants[offset_slot]
    t0, t1 = truths(programs, settings, option, [0.0, 1.0])
    # The stored constants turn the device's (scaled) counts q into volts:
    # q·s + c; q is a line in the true volts, q0 + q1·V.
    q0 = (t0 - c) / s
    q1 = (1.0 + t1 - c) / s - q0
    w0, w1 = shape(rng)
    top = INPUT_TOP[option]
    size = ratio / max(abs(w0 + w1 * v / top) / limit(option, v) for v in points)
    a, b = size * w0, size * w1 / top
    new_slope = (1.0 + b) / q1
    return new_slope, a - new_slope * q0


def place_output(programs, settings, constants, option, ratio, rng, low_ratio, high_ratio):
    """New slope and offset for an output: its error at verify's voltages,
    its code's rounding included, ratio times the limit at its worst, or as
    near as whole codes allow within [low_ratio, high_ratio]."""
    slope_slot, offset_slot = OUTPUT_SLOTS[option]
    low, high = 0.5, 4.5
    t_low, t_high = truths(programs, settings, option, [low, high])
    h_low, h_high = held_code(constants, option, low), held_code(constants, option, high)
    # The output gives alpha·code + beta volts.
    alpha = ((high - t_high) - (low - t_low)) / (h_high - h_low)
    beta = (low - t_low) - alpha * h_low
    volts = [float(v) for v in VERIFY_VOLTS]
    start = rng.uniform(0.0, 2.0 * math.pi)
    # An output's error at a voltage moves only in whole codes (alpha, about
    # 1.2 mV, against limits of 2.15 to 4.25 mV), from where the device's
    # own offset puts it: of lines of many sizes and directions, from the
    # one drawn on, take the first whose rounded errors come nearest the ratio.
    best, trial = None, list(constants)
    for turn in range(72):
        angle = start + turn * math.pi / 36.0
        w0, w1 = math.cos(angle), math.sin(angle)
        size = ratio / max(abs(w0 + w1 * v / high) / limit(option, v) for v in volts)
        for step in range(-30, 31):
            scaled = size * (1.0 + step / 60.0)
            a, b = scaled * w0, scaled * w1 / high
            # Codes k(V) with V - (alpha·k + beta) = a + b·V.
            trial[slope_slot] = (1.0 - b) / alpha
            trial[offset_slot] = (-a - beta) / alpha
            worst = max(abs(v - (alpha * held_code(trial, option, v) + beta)) / limit(option, v) for v in volts)
            if low_ratio <= worst <= high_ratio and (best is None or abs(worst - ratio) < best[0]):
                best = (abs(worst - ratio), trial[slope_slot], trial[offset_slot])
        if best is not None and best[0] < 0.005:
            break
    if best is None:
        raise BenchError(f"no constants put option {option}'s worst error within {low_ratio} to {high_ratio} "
                         "times its limit")
    return best[1], best[2], (alpha, beta)


def place_temperature(programs, settings, constants, celsius, ratio, rng):
    """The sensor's slope, so that its error is ratio times its limit."""
    s = constants[TEMPERATURE_SLOT]
    kelvin = celsius + KELVIN_AT_ZERO_CELSIUS
    (t,) = truths(programs, settings, 10, [])
    counts = (t + kelvin) / s
    error = ratio * limit(10, 0.0) * (1.0 if rng.random() < 0.5 else -1.0)
    return (kelvin + error) / counts


class NearLimitDevice:
    """A factory device whose state puts each quantity's worst true error at
    verify's points at a ratio, drawn evenly in [low, high], of its limit.

    The outputs' errors move in whole codes, so theirs land near the ratio
    drawn, within [low, high]. After it is made: ratios {option: the ratio
    aimed at}, dac0 {volts text:
    what DAC0 gives, to 1 µV, as vantrel-sim dac0 prints it}, celsius (the
    device's true temperature)."""

    def __init__(self, programs, settings, edition, rng, low=0.5, high=1.5):
        self.programs = programs
        self.settings = settings
        seed = settings["VANTREL_SIM_SEED"]
        path = settings["VANTREL_SIM_STATE"]
        constants = [float(line) for line in tool(programs, settings, "constants").split()]
        options = [o for o in range(1, 11) if edition == 1 or o not in APEX_OPTIONS]
        self.ratios = {o: rng.uniform(low, high) for o in options}
        self.celsius = float(tool(programs, settings, "temperature"))

        # DAC0 first: the inputs are tested at the voltages it then gives.
        # Each output gives alpha·code + beta volts (the simulator's outputs
        # are linear in their codes).
        self.output_lines = {}
        for option in (8, 9):
            slope_slot, offset_slot = OUTPUT_SLOTS[option]
            constants[slope_slot], constants[offset_slot], self.output_lines[option] = place_output(
                programs, settings, constants, option, self.ratios[option], rng, low, high)
        write_state(path, seed, constants)
        self.dac0 = {v: tool(programs, settings, "dac0", v).strip() for v in VERIFY_VOLTS}
        given = [float(self.dac0[v]) for v in VERIFY_VOLTS]
        for option in INPUT_OPTIONS:
            if option in options:
                points = [0.0] + [g for v, g in zip(VERIFY_VOLTS, given) if float(v) < INPUT_TOP[option]]
                slope_slot, offset_slot = INPUT_SLOTS[option]
                constants[slope_slot], constants[offset_slot] = place_input(
                    programs, settings, constants, option, points, self.ratios[option], rng)
        constants[TEMPERATURE_SLOT] = place_temperature(programs, settings, constants, self.celsius,
                                                        self.ratios[10], rng)
        if not all(math.isfinite(c) for c in constants):
            raise BenchError(f"placing seed {seed} near its limits gave a constant that is not finite")
        write_state(path, seed, constants)
        self.constants = constants
        self.truth_cache = {}

    def output_worst(self, option, low, high):
        """The largest abs(error) / limit of an output over every voltage it
        may be set to from low to high, between codes too: on each code's
        interval of settings the error and the limit are both lines in the
        voltage, so their ratio is largest at an end of the interval."""
        slope_slot, offset_slot = OUTPUT_SLOTS[option]
        slope, offset = self.constants[slope_slot], self.constants[offset_slot]
        alpha, beta = self.output_lines[option]
        first, last = held_code(self.constants, option, low), held_code(self.constants, option, high)
        worst = 0.0
        for code in range(first, last + 1):
            # The settings that round to code, within [low, high].
            start = max(low, (code - 0.5 - offset) / slope)
            end = min(high, (code + 0.5 - offset) / slope)
            given = alpha * code + beta
            for volts in (start, end):
                worst = max(worst, abs(volts - given) / limit(option, volts))
        return worst

    def meter_input(self, volts_text):
        """What DAC0 truly gives when set to volts_text (from the simulator)."""
        if volts_text not in self.dac0:
            self.dac0[volts_text] = tool(self.programs, self.settings, "dac0", volts_text).strip()
        return float(self.dac0[volts_text])

    def truth(self, option, volts):
        """The true errors for option at each of volts (the temperature's
        alike at each); cached, since the state stays."""
        if option == 10:
            if 10 not in self.truth_cache:
                self.truth_cache[10] = truths(self.programs, self.settings, 10, [])[0]
            return [self.truth_cache[10]] * len(volts)
        missing = [v for v in volts if (option, v) not in self.truth_cache]
        if missing:
            for v, t in zip(missing, truths(self.programs, self.settings, option, missing)):
                self.truth_cache[(option, v)] = t
        return [self.truth_cache[(option, v)] for v in volts]
