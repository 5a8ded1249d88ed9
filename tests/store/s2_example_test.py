"""Method S2 on the published example, NASA-HDBK-8739.19-5's Table 5-1
(intervals of 21 to 346.5 days, 132 calibrations; reliability target 0.8,
confidence 0.95), fitted here by a code of its own and compared with the
tool's (tests/store/s2_probe, the tool's FitS2):

- the maximum-likelihood rate of R(t) = exp(-lambda t), by a golden-section
  search of the binomial log-likelihood over log(lambda);
- its 95 % limits where the log-likelihood has fallen by z^2 / 2 (z the
  normal's 97.5 % point, found here by bisection of math.erf), by
  bisection;
- the interval -ln(0.8) / lambda and its limits;
- the deviance against each group's own rate, and its chance on 7 degrees
  of freedom by the regularized incomplete gamma function's series (not
  the tool's cube-root approximation).

The counts in tolerance are n r rounded, as the handbook's fractions give
them. A small table worked the same way guards the comparison itself.

    python3 -m tests.store.s2_example_test --probe build/tests/s2_probe
"""
import argparse
import math
import subprocess
import sys

from tests.support import harness

TABLE_5_1 = [(21, 4, 0.999), (42, 6, 0.8333), (63, 14, 0.6429), (84, 13, 0.6154), (140, 22, 0.5455),
             (189, 49, 0.4082), (269.5, 18, 0.5), (346.5, 6, 0.3333)]


def log_likelihood(groups, rate):
    total = 0.0
    for t, n, x in groups:
        total += -x * rate * t
        if n > x:
            total += (n - x) * math.log(-math.expm1(-rate * t))
    return total


def golden_maximum(f, low, high, steps=300):
    """The maximum of a function concave in its argument, on [low, high]."""
    ratio = (math.sqrt(5) - 1) / 2
    a, b = low, high
    c, d = b - ratio * (b - a), a + ratio * (b - a)
    fc, fd = f(c), f(d)
    for _ in range(steps):
        if fc > fd:
            b, d, fd = d, c, fc
            c = b - ratio * (b - a)
            fc = f(c)
        else:
            a, c, fc = c, d, fd
            d = a + ratio * (b - a)
            fd = f(d)
    return (a + b) / 2


def bisect(f, low, high, steps=300):
    f_low = f(low)
    for _ in range(steps):
        middle = (low + high) / 2
        if (f(middle) > 0) == (f_low > 0):
            low = middle
        else:
            high = middle
    return (low + high) / 2


def normal_point(p):
    return bisect(lambda z: 0.5 * (1 + math.erf(z / math.sqrt(2))) - p, 0.0, 10.0)


def chi_square_beyond(x, k):
    """1 - P(k/2, x/2), the regularized lower incomplete gamma by its series."""
    a, y = k / 2, x / 2
    term = total = 1.0 / a
    n = 1
    while term > total * 1e-17:
        term *= y / (a + n)
        total += term
        n += 1
    return 1 - total * math.exp(-y + a * math.log(y) - math.lgamma(a))


def own_fit(groups, target, level):
    shortest = min(t for t, _, _ in groups)
    longest = max(t for t, _, _ in groups)
    low, high = math.log(1e-9 / longest), math.log(1e3 / shortest)
    best_log = golden_maximum(lambda u: log_likelihood(groups, math.exp(u)), low, high)
    rate = math.exp(best_log)
    best = log_likelihood(groups, rate)
    drop = normal_point((1 + level) / 2) ** 2 / 2
    fall = lambda u: log_likelihood(groups, math.exp(u)) - (best - drop)
    rate_low = math.exp(bisect(fall, low, best_log))
    rate_high = math.exp(bisect(fall, best_log, high))
    deviance = 0.0
    for t, n, x in groups:
        r = math.exp(-rate * t)
        if x > 0:
            deviance += 2 * x * math.log(x / (n * r))
        if n > x:
            deviance += 2 * (n - x) * math.log((n - x) / (n * (1 - r)))
    lnt = -math.log(target)
    return {"lambda": rate, "lambda_low": rate_low, "lambda_high": rate_high, "interval": lnt / rate,
            "interval_low": lnt / rate_high, "interval_high": lnt / rate_low, "deviance": deviance,
            "degrees": len(groups) - 1, "chance": chi_square_beyond(deviance, len(groups) - 1)}


def tool_fit(probe, groups, target, level):
    text = "".join(f"{t} {n} {x}\n" for t, n, x in groups)
    done = subprocess.run([probe, str(target), str(level)], input=text, capture_output=True, text=True, timeout=60,
                          check=True)
    fit = {}
    for line in done.stdout.splitlines():
        key, _, value = line.partition(" ")
        fit[key] = value
    return fit


def compare(name, probe, groups, target, level, failures):
    mine = own_fit(groups, target, level)
    tool = tool_fit(probe, groups, target, level)
    for key in ("lambda", "lambda_low", "lambda_high", "interval", "interval_low", "interval_high", "deviance"):
        theirs = float(tool[key])
        if not math.isclose(theirs, mine[key], rel_tol=1e-6, abs_tol=1e-9):
            failures.append(f"{name}: {key} is {theirs!r}, the test's own fit {mine[key]!r}")
    if int(tool["degrees"]) != mine["degrees"]:
        failures.append(f"{name}: {tool['degrees']} degrees of freedom, not {mine['degrees']}")
    # The tool's chance is Wilson and Hilferty's approximation: within 0.01.
    if abs(float(tool["chance"]) - mine["chance"]) > 0.01:
        failures.append(f"{name}: the fit's chance {tool['chance']}, the incomplete gamma's {mine['chance']:.4f}")
    stated = mine["chance"] >= 0.05
    if (tool["stated"] == "1") != stated:
        failures.append(f"{name}: stated {tool['stated']} ({tool['why']}), the test's own chance {mine['chance']:.4f}")
    return mine, tool


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()
    failures = []
    groups = [(t, n, round(n * r)) for t, n, r in TABLE_5_1]
    # n r rounded: 4, 5, 9, 8, 12, 20, 9, 2 in tolerance of 132.
    if [x for _, _, x in groups] != [4, 5, 9, 8, 12, 20, 9, 2]:
        failures.append(f"the table's counts are {groups}")
    mine, tool = compare("Table 5-1", args.probe, groups, 0.8, 0.95, failures)
    print(f"Table 5-1: lambda {mine['lambda']:.6g} per day ({mine['lambda_low']:.6g} to {mine['lambda_high']:.6g}), "
          f"interval at R = 0.8 {mine['interval']:.2f} days ({mine['interval_low']:.2f} to "
          f"{mine['interval_high']:.2f}), deviance {mine['deviance']:.3f} on {mine['degrees']} (chance "
          f"{mine['chance']:.4f}); the tool: {tool['interval']} days, stated {tool['stated']}")
    # The exponential falls from 1 at t = 0: R(21 days) near 0.9 and the
    # fraction in tolerance near 0.4 at 189 days put lambda between
    # ln(1/0.9)/21 and ln(1/0.4)/189 ... within a factor of the mean.
    if not 0.001 < mine["lambda"] < 0.01:
        failures.append(f"Table 5-1: lambda {mine['lambda']} per day is no rate these fractions give")
    compare("a small table", args.probe, [(90, 12, 11), (180, 15, 11), (365, 10, 5)], 0.95, 0.95, failures)
    return harness.report(failures, f"S2 against the published example: {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())
