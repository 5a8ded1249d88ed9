#include "vantrel-device/record/coverage_interval.h"

#include <math.h>
#include <string.h>

#include "vantrel-device/basics/exact_math.h"

namespace {

// Below this share of a rectangle's width a normal only rounds its edges, and
// the rectangle alone gives the interval; the same share of a normal's
// deviation makes a rectangle part of the normal.
const double NEGLIGIBLE = 1e-4;

double Phi1(double u) { return u * NormalCumulative(u) + NormalDensity(u); }

double Phi2(double u) { return 0.5 * ((u * u + 1.0) * NormalCumulative(u) + u * NormalDensity(u)); }

// P(R1 + R2 <= w) for w >= 0, R1 of half-width a, R2 of b, a >= b: a trapezoid.
double TrapezoidBelow(double w, double a, double b) {
    if (a <= 0.0)
        return 1.0;
    if (b <= 0.0)
        return w >= a ? 1.0 : 0.5 + w / (2.0 * a);
    if (w <= a - b)
        return 0.5 + w / (2.0 * a);
    if (w >= a + b)
        return 1.0;
    double beyond = a + b - w;
    return 1.0 - beyond * beyond / (8.0 * a * b);
}

// P(R1 + R2 + N <= w): the normal's distribution integrated twice over the
// trapezoid, in closed form.
double Below(double w, double a, double b, double s) {
    if (s <= NEGLIGIBLE * b || (b <= 0.0 && s <= NEGLIGIBLE * a))
        return TrapezoidBelow(w, a, b);
    if (a <= 0.0)
        return NormalCumulative(w / s);
    if (b <= 0.0)
        return s / (2.0 * a) * (Phi1((w + a) / s) - Phi1((w - a) / s));
    return s * s / (4.0 * a * b) *
           (Phi2((w + a + b) / s) - Phi2((w + a - b) / s) - Phi2((w - a + b) / s) + Phi2((w - a - b) / s));
}


// n rectangles make 2^n knots, and pieces of degree n - 1; an antiderivative
// is one degree more.
enum { KNOT_LIMIT = 1 << COVERAGE_RECTANGLE_LIMIT, TERM_LIMIT = COVERAGE_RECTANGLE_LIMIT + 1 };

// Beyond this many deviations from w the normal's tail is below 1e-18.
const double NORMAL_REACH = 9.0;
// The normal's step over the density, in its deviations.
const double NORMAL_STEP = 0.5;

// The coefficients of a polynomial, lowest first.
struct Polynomial {
    int32_t degree;
    double terms[TERM_LIMIT];
};

// A density made of polynomial pieces: piece q lies on knots[q] to
// knots[q + 1] and is pieces[q] of t - knots[q].
struct PiecewiseDensity {
    int32_t pieceCount;
    double knots[KNOT_LIMIT];
    Polynomial pieces[KNOT_LIMIT];
};

double Evaluate(const Polynomial *p, double x) {
    double value = 0.0;
    for (int32_t e = p->degree; e >= 0; e--)
        value = value * x + p->terms[e];
    return value;
}

// p(t0 + x), by repeated synthetic division.
Polynomial Shifted(const Polynomial *p, double t0) {
    Polynomial shifted = *p;
    for (int32_t i = 0; i < shifted.degree; i++)
        for (int32_t j = shifted.degree - 1; j >= i; j--)
            shifted.terms[j] += t0 * shifted.terms[j + 1];
    return shifted;
}

// p(-x).
Polynomial Reflected(const Polynomial *p) {
    Polynomial reflected = *p;
    for (int32_t e = 1; e <= reflected.degree; e += 2)
        reflected.terms[e] = -reflected.terms[e];
    return reflected;
}

// The antiderivative that is 0 at 0.
Polynomial Integrated(const Polynomial *p) {
    Polynomial integral;
    memset(&integral, 0, sizeof integral);
    integral.degree = p->degree + 1;
    for (int32_t e = 0; e <= p->degree; e++)
        integral.terms[e + 1] = p->terms[e] / (e + 1);
    return integral;
}

void Add(Polynomial *sum, const Polynomial *p) {
    for (int32_t e = 0; e <= p->degree; e++)
        sum->terms[e] += p->terms[e];
}

double Binomial(int32_t n, int32_t k) {
    double value = 1.0;
    for (int32_t i = 1; i <= k; i++)
        value = value * (n - k + i) / i;
    return value;
}

// The piece that holds x: -1 left of every piece, pieceCount right of them.
int32_t PieceAt(const PiecewiseDensity *density, double x) {
    if (x < density->knots[0])
        return -1;
    for (int32_t q = 0; q < density->pieceCount; q++)
        if (x < density->knots[q + 1])
            return q;
    return density->pieceCount;
}

double PieceMass(const PiecewiseDensity *density, int32_t q) {
    Polynomial integral = Integrated(&density->pieces[q]);
    return Evaluate(&integral, density->knots[q + 1] - density->knots[q]);
}

// Integer powers by multiplication: libm's pow differs between platforms.
double Power(double x, int32_t n) {
    double value = 1.0;
    for (int32_t i = 0; i < n; i++)
        value *= x;
    return value;
}

// The integral of p over u to u + 2a, as a polynomial in u, written out
// term by term so that a narrow window on a wide piece loses nothing to
// cancellation: sum c_d ((u + 2a)^(d+1) - u^(d+1)) / (d + 1).
Polynomial WindowIntegral(const Polynomial *p, double a) {
    Polynomial window;
    memset(&window, 0, sizeof window);
    window.degree = p->degree;
    for (int32_t e = 0; e <= p->degree; e++)
        for (int32_t d = e; d <= p->degree; d++)
            window.terms[e] += p->terms[d] * Binomial(d + 1, e) * Power(2.0 * a, d + 1 - e) / (d + 1);
    return window;
}

// out = in convolved with a rectangle of half-width a: on each new piece
// the mean of in over x - a to x + a, as a polynomial in x - the piece's start.
void Convolve(const PiecewiseDensity *in, double a, PiecewiseDensity *out) {
    int32_t m = in->pieceCount;
    // The new knots: every old one a either way, merged in order.
    int32_t count = 0;
    int32_t left = 0;
    int32_t right = 0;
    while (left <= m || right <= m) {
        double next = right > m || (left <= m && in->knots[left] - a <= in->knots[right] + a)
                          ? in->knots[left++] - a
                          : in->knots[right++] + a;
        if (count == 0 || next > out->knots[count - 1])
            out->knots[count++] = next;
    }
    out->pieceCount = count - 1;
    for (int32_t l = 0; l < out->pieceCount; l++) {
        double start = out->knots[l];
        double middle = start + 0.5 * (out->knots[l + 1] - start);
        // Which old pieces x - a and x + a lie in, throughout this piece.
        int32_t i = PieceAt(in, middle - a);
        int32_t j = PieceAt(in, middle + a);
        Polynomial sum;
        memset(&sum, 0, sizeof sum);
        sum.degree = in->pieces[0].degree + 1;
        if (i == j) {
            if (i >= 0 && i < m) {
                Polynomial window = WindowIntegral(&in->pieces[i], a);
                Polynomial inside = Shifted(&window, start - a - in->knots[i]);
                Add(&sum, &inside);
            }
        } else {
            if (i >= 0) {
                // From x - a to the end of piece i: the piece read from its
                // end, integrated over the distance to it.
                double width = in->knots[i + 1] - in->knots[i];
                Polynomial fromEnd = Shifted(&in->pieces[i], width);
                Polynomial backwards = Reflected(&fromEnd);
                Polynomial integral = Integrated(&backwards);
                Polynomial shifted = Shifted(&integral, in->knots[i + 1] - start + a);
                Polynomial tail = Reflected(&shifted);
                Add(&sum, &tail);
            }
            for (int32_t q = i + 1; q < j && q < m; q++)
                sum.terms[0] += PieceMass(in, q);
            if (j < m) {
                // From the start of piece j to x + a.
                Polynomial integral = Integrated(&in->pieces[j]);
                Polynomial head = Shifted(&integral, start + a - in->knots[j]);
                Add(&sum, &head);
            }
        }
        for (int32_t e = 0; e <= sum.degree; e++)
            sum.terms[e] /= 2.0 * a;
        out->pieces[l] = sum;
    }
}

// The sum of the rectangles' density; pieceCount 0 for none.
void RectangleSum(const double *widths, int32_t count, PiecewiseDensity *density) {
    static PiecewiseDensity other;
    density->pieceCount = 0;
    if (count == 0)
        return;
    density->pieceCount = 1;
    density->knots[0] = -widths[0];
    density->knots[1] = widths[0];
    memset(&density->pieces[0], 0, sizeof density->pieces[0]);
    density->pieces[0].terms[0] = 1.0 / (2.0 * widths[0]);
    for (int32_t r = 1; r < count; r++) {
        Convolve(density, widths[r], &other);
        *density = other;
    }
}

struct GaussLegendre {
    double nodes[5];
    double weights[5];
};

// The 5-point rule on -1 to 1, from its closed form (only +, /, sqrt: the
// same bits everywhere).
GaussLegendre FivePointRule() {
    double inner = sqrt(5.0 - 2.0 * sqrt(10.0 / 7.0)) / 3.0;
    double outer = sqrt(5.0 + 2.0 * sqrt(10.0 / 7.0)) / 3.0;
    double innerWeight = (322.0 + 13.0 * sqrt(70.0)) / 900.0;
    double outerWeight = (322.0 - 13.0 * sqrt(70.0)) / 900.0;
    GaussLegendre rule = {{-outer, -inner, 0.0, inner, outer},
                          {outerWeight, innerWeight, 128.0 / 225.0, innerWeight, outerWeight}};
    return rule;
}

// P(R + N > w) for the rectangles' density and a normal of deviation s.
double UpperTail(const PiecewiseDensity *density, double s, double w, const GaussLegendre *rule) {
    if (density->pieceCount == 0)
        return s > 0.0 ? NormalCumulative(-w / s) : (w < 0.0 ? 1.0 : 0.0);
    double tail = 0.0;
    double reachLow = s > 0.0 ? w - NORMAL_REACH * s : w;
    double reachHigh = s > 0.0 ? w + NORMAL_REACH * s : w;
    for (int32_t q = 0; q < density->pieceCount; q++) {
        double start = density->knots[q];
        double end = density->knots[q + 1];
        const Polynomial *piece = &density->pieces[q];
        // Where the normal's tail is 1: the piece's own mass there.
        double from = start > reachHigh ? start : reachHigh;
        if (end > from) {
            Polynomial integral = Integrated(piece);
            tail += Evaluate(&integral, end - start) - Evaluate(&integral, from - start);
        }
        if (!(s > 0.0))
            continue;
        double low = start > reachLow ? start : reachLow;
        double high = end < reachHigh ? end : reachHigh;
        if (!(high > low))
            continue;
        int32_t steps = (int32_t)ceil((high - low) / (NORMAL_STEP * s));
        if (steps < 1)
            steps = 1;
        double step = (high - low) / steps;
        for (int32_t k = 0; k < steps; k++) {
            double center = low + (k + 0.5) * step;
            double sum = 0.0;
            for (int32_t n = 0; n < 5; n++) {
                double r = center + 0.5 * step * rule->nodes[n];
                sum += rule->weights[n] * Evaluate(piece, r - start) * NormalCumulative((r - w) / s);
            }
            tail += 0.5 * step * sum;
        }
    }
    return tail;
}

}  // namespace

double TwoRectanglesHalfWidth(double a, double b, double variance, double probability) {
    double s = sqrt(variance);
    if (b < NEGLIGIBLE * s) {
        s = sqrt(variance + b * b / 3.0);
        b = 0.0;
    }
    if (a < NEGLIGIBLE * s) {
        s = sqrt(s * s + a * a / 3.0);
        a = 0.0;
    }
    if (a <= 0.0 && s <= 0.0)
        return 0.0;
    // P(|X| <= w) = 2 P(X <= w) - 1 grows with w: halve the interval that holds it.
    double low = 0.0;
    double high = a + b + 10.0 * s;
    for (int i = 0; i < 80; i++) {
        double middle = 0.5 * (low + high);
        if (2.0 * Below(middle, a, b, s) - 1.0 < probability)
            low = middle;
        else
            high = middle;
    }
    return high;
}

double CoverageHalfWidth(const double *halfWidths, int32_t count, double normal, double probability) {
    // The rectangles, widest first; past the limit, the narrowest count by
    // their variance (a budget never has that many).
    double widths[COVERAGE_RECTANGLE_LIMIT];
    int32_t rectangles = 0;
    double variance = normal * normal;
    double reach = 0.0;
    for (int32_t i = 0; i < count; i++) {
        double width = halfWidths[i];
        if (!(width > 0.0))
            continue;
        reach += width;
        if (rectangles == COVERAGE_RECTANGLE_LIMIT) {
            double narrowest = widths[rectangles - 1];
            if (width <= narrowest) {
                variance += width * width / 3.0;
                continue;
            }
            variance += narrowest * narrowest / 3.0;
            rectangles--;
        }
        int32_t at = rectangles++;
        while (at > 0 && widths[at - 1] < width) {
            widths[at] = widths[at - 1];
            at--;
        }
        widths[at] = width;
    }
    // Two rectangles and a normal have their closed form.
    if (rectangles <= 2)
        return TwoRectanglesHalfWidth(rectangles > 0 ? widths[0] : 0.0, rectangles > 1 ? widths[1] : 0.0, variance,
                                      probability);
    double s = sqrt(variance);
    static PiecewiseDensity density;
    RectangleSum(widths, rectangles, &density);
    GaussLegendre rule = FivePointRule();
    // The coverage 1 - 2 P(X > w) grows with w: halve the interval that holds it.
    double target = 0.5 * (1.0 - probability);
    double low = 0.0;
    double high = reach + 10.0 * s;
    for (int i = 0; i < 200 && high - low > 1e-15 * high; i++) {
        double middle = 0.5 * (low + high);
        if (UpperTail(&density, s, middle, &rule) > target)
            low = middle;
        else
            high = middle;
    }
    return high;
}
