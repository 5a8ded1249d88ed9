// The 95 % half-width of the sum of rectangles and a normal, against
// half-widths worked out by hand where the sum has a closed form, and
// everywhere against an integration of the test's own: the rectangles'
// distribution function as the alternating sum over the corners of their
// box, sum of ±(x + sum ±a_i)^n / (n! prod 2 a_i), in long double, averaged
// over the normal by Gauss-Legendre in the normal's variable between the
// points where that sum has a kink, with libm's erfc and exp. The program
// convolves one rectangle at a time and integrates the normal over the
// rectangles' density instead, with its own distribution function.
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "vantrel-device/record/coverage_interval.h"
#include "vantrel-device/record/former_coverage.h"

namespace {

const double Z975 = 1.959963984540054;  // the normal's 97.5 % point
// The program's stated tolerance: w within 1e-6 of itself, and within
// 1e-7 from three rectangles on, where it convolves them.
const double TOLERANCE = 1e-6;
const double CONVOLVED_TOLERANCE = 1e-7;

double ToleranceFor(size_t rectangles) { return rectangles >= 3 ? CONVOLVED_TOLERANCE : TOLERANCE; }

// P(R1 + ... + Rn <= x), the alternating sum over the box's corners.
long double RectanglesBelow(const std::vector<double> &widths, long double x) {
    size_t n = widths.size();
    if (n == 0)
        return x >= 0 ? 1.0L : 0.0L;
    long double scale = 1.0L;
    for (size_t i = 0; i < n; i++)
        scale *= 2.0L * widths[i] * (long double)(i + 1);
    long double sum = 0.0L;
    for (uint32_t corner = 0; corner < (1u << n); corner++) {
        long double at = x;
        int sign = 1;
        for (size_t i = 0; i < n; i++) {
            bool minus = (corner >> i) & 1u;
            at += minus ? -(long double)widths[i] : (long double)widths[i];
            sign = minus ? -sign : sign;
        }
        if (at > 0) {
            long double power = 1.0L;
            for (size_t k = 0; k < n; k++)
                power *= at;
            sum += sign * power;
        }
    }
    return sum / scale;
}

long double Density(long double z) { return expl(-0.5L * z * z) / sqrtl(2.0L * 3.14159265358979323846L); }

// P(|R + N| <= w): the rectangles' P over the normal's variable z, N = s z.
double Coverage(const std::vector<double> &widths, double s, double w) {
    if (s == 0.0)
        return (double)(RectanglesBelow(widths, w) - RectanglesBelow(widths, -w));
    // Kinks where w - s z or -w - s z meets a corner's sum.
    std::vector<long double> cuts = {-12.0L, 12.0L};
    for (uint32_t corner = 0; corner < (1u << widths.size()); corner++) {
        long double knot = 0.0L;
        for (size_t i = 0; i < widths.size(); i++)
            knot += ((corner >> i) & 1u) ? -(long double)widths[i] : (long double)widths[i];
        for (long double end : {(long double)w, -(long double)w}) {
            long double z = (end - knot) / s;
            if (z > -12.0L && z < 12.0L)
                cuts.push_back(z);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    const long double nodes[5] = {-0.9061798459386639928L, -0.5384693101056830910L, 0.0L, 0.5384693101056830910L,
                                  0.9061798459386639928L};
    const long double weights[5] = {0.2369268850561890875L, 0.4786286704993664680L, 0.5688888888888888889L,
                                    0.4786286704993664680L, 0.2369268850561890875L};
    long double total = 0.0L;
    for (size_t c = 0; c + 1 < cuts.size(); c++) {
        long double from = cuts[c];
        long double to = cuts[c + 1];
        if (!(to > from))
            continue;
        int steps = (int)ceill((to - from) / 0.1L);
        long double h = (to - from) / steps;
        for (int k = 0; k < steps; k++) {
            long double mid = from + (k + 0.5L) * h;
            for (int n = 0; n < 5; n++) {
                long double z = mid + 0.5L * h * nodes[n];
                long double inside = widths.empty()
                                         ? (fabsl(s * z) <= w ? 1.0L : 0.0L)
                                         : RectanglesBelow(widths, w - s * z) - RectanglesBelow(widths, -w - s * z);
                total += 0.5L * h * weights[n] * Density(z) * inside;
            }
        }
    }
    return (double)total;
}

// The test's own 95 % half-width, by halving on its Coverage.
double ReferenceHalfWidth(const std::vector<double> &widths, double s) {
    double low = 0.0;
    double high = 10.0 * s;
    for (double a : widths)
        high += a;
    for (int i = 0; i < 64; i++) {
        double middle = 0.5 * (low + high);
        (Coverage(widths, s, middle) < 0.95 ? low : high) = middle;
    }
    return high;
}

double Program(const std::vector<double> &widths, double s) {
    return CoverageHalfWidth(widths.data(), (int32_t)widths.size(), s, 0.95);
}

struct HandCase {
    const char *what;
    std::vector<double> widths;
    double normal;
    double expected;  // worked by hand
    double within;    // of itself
};

TEST(CoverageInterval, SumsWithAClosedFormAsWorkedByHand) {
    const HandCase cases[] = {
        // One rectangle: 95 % of it, k = 0.95 √3 = 1.6454.
        {"one rectangle", {1.0}, 0.0, 0.95, 1e-12},
        // Two equal ones make a triangle on ±2: 1 - (2 - w)² / 4 = 0.95.
        {"two equal rectangles", {1.0, 1.0}, 0.0, 2.0 - sqrt(0.2), 1e-12},
        // Three equal ones: beyond 1 the tail is (3 - w)³ / 48, so
        // 2 (3 - w)³ / 48 = 0.05 at w = 3 - 1.2^(1/3) = 1.937341; u_c = 1, so
        // k = 1.9373 (the two widest alone, the third folded: 1.9326).
        {"three equal rectangles", {1.0, 1.0, 1.0}, 0.0, 3.0 - cbrt(1.2), 1e-12},
        // Four: beyond 2 the tail is (4 - w)^4 / 384, so w = 4 - 9.6^(1/4).
        {"four equal rectangles", {1.0, 1.0, 1.0, 1.0}, 0.0, 4.0 - sqrt(sqrt(9.6)), 1e-12},
        // Narrow rectangles only round the wide one's ends, beyond 0.95.
        {"one wide, three a millionth as wide", {1.0, 1e-6, 1e-6, 1e-6}, 0.0, 0.95, 1e-12},
        {"the normal alone", {}, 2.5, 2.5 * Z975, TOLERANCE},
        // A normal of deviation 1 and a rectangle of 0.01: a normal of
        // variance 1 + 0.01² / 3 to the rectangle's fourth cumulant, 1e-10.
        {"a dominant normal", {0.01}, 1.0, Z975 * sqrt(1.0 + 0.0001 / 3.0), TOLERANCE},
        // The guide's worked point (doc/verification.md): the trapezoid of
        // 83.99 and 50 µV widened by the normal rest to second order, 106.36 µV.
        {"the guide's worked point", {0.5e-6, 35e-6 * 2.399679, 50e-6}, sqrt(8.742e-6 * 8.742e-6), 106.36e-6, 1e-4},
    };
    for (const HandCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(Program(c.widths, c.normal), c.expected, c.within * c.expected);
    }
}

struct IntegratedCase {
    const char *what;
    std::vector<double> widths;
    double normal;
};

TEST(CoverageInterval, EverySumAsTheTestsOwnIntegrationGivesIt) {
    const IntegratedCase cases[] = {
        {"a rectangle with a normal", {0.2}, 0.1},
        {"a rectangle with a normal as wide", {1.0}, 1.0 / sqrt(3.0)},
        {"two rectangles with a normal", {0.2, 0.1}, 0.1},
        {"three equal rectangles with a small normal", {1.0, 1.0, 1.0}, 0.05},
        {"three small rectangles on a dominant normal", {0.05, 0.05, 0.05}, 1.0},
        {"a meter's specification, a count and a digit on the samples' normal",
         {35e-6 * 4.5, 50e-6, 19.07e-6, 0.5e-6}, 8.742e-6},
        {"five unequal rectangles", {3.0, 2.0, 1.5, 1.0, 0.25}, 0.0},
        {"five unequal rectangles with a normal", {3.0, 2.0, 1.5, 1.0, 0.25}, 0.7},
        {"a narrow normal on three rectangles", {1.0, 0.6, 0.3}, 1e-3},
    };
    for (const IntegratedCase &c : cases) {
        SCOPED_TRACE(c.what);
        double reference = ReferenceHalfWidth(c.widths, c.normal);
        EXPECT_NEAR(Program(c.widths, c.normal), reference, ToleranceFor(c.widths.size()) * reference);
    }
    // Twenty budgets drawn from a fixed sequence: two to five rectangles
    // from a thousandth to once the widest, a normal from none to twice it.
    uint32_t state = 29;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    };
    for (int draw = 0; draw < 20; draw++) {
        std::vector<double> widths(2 + (size_t)(next() * 4.0));
        for (double &width : widths)
            width = pow(10.0, -3.0 * next());
        double normal = next() < 0.25 ? 0.0 : 2.0 * next();
        SCOPED_TRACE(draw);
        double reference = ReferenceHalfWidth(widths, normal);
        EXPECT_NEAR(Program(widths, normal), reference, ToleranceFor(widths.size()) * reference);
    }
}

TEST(CoverageInterval, TheFormerWidthDiffersOnlyFromTheThirdRectangleOn) {
    // Two rectangles and a normal: the former took them exactly too.
    double two[] = {0.2, 0.1};
    double exact = CoverageHalfWidth(two, 2, 0.1, 0.95);
    EXPECT_NEAR(FormerCoverageHalfWidth(two, 2, 0.1, 0.95), exact, TOLERANCE * exact);
    // Three equal: the former folded the third into a normal, 1.9326.
    double three[] = {1.0, 1.0, 1.0};
    EXPECT_NEAR(FormerCoverageHalfWidth(three, 3, 0.0, 0.95), 1.9326, 0.0001);
    EXPECT_NEAR(CoverageHalfWidth(three, 3, 0.0, 0.95), 1.9373, 0.0001);
}

TEST(CoverageInterval, NothingToCoverIsNoWidth) {
    double none[] = {0.0, -1.0};
    EXPECT_EQ(CoverageHalfWidth(none, 2, 0.0, 0.95), 0.0);
    EXPECT_EQ(CoverageHalfWidth(none, 0, 0.0, 0.95), 0.0);
    // A rectangle of no width is none: the normal's point alone.
    EXPECT_NEAR(CoverageHalfWidth(none, 2, 1.0, 0.95), Z975, TOLERANCE * Z975);
}

}  // namespace
