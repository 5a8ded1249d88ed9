"""Shares with their 95 % confidence intervals, for points that come in
clusters: the points of one verification share its meter, its device and
their errors, so they are not independent draws.

The interval is Wilson's score interval over the effective number of
points, n / deff, where the design effect deff (Kish) compares the spread
of the clusters' shares with a binomial one; when no point or every point
counts, the spread says nothing, and the number of clusters stands in.
"""
import math

Z95 = 1.959963984540054


def wilson(successes, n):
    """Wilson's 95 % score interval for successes of n (n need not be whole)."""
    if n <= 0:
        return 0.0, 1.0
    p = successes / n
    z2 = Z95 * Z95
    centre = (p + z2 / (2 * n)) / (1 + z2 / n)
    half = Z95 * math.sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n)
    return max(0.0, centre - half), min(1.0, centre + half)


def effective_size(clusters):
    """clusters: [(successes, points)] of each cluster with points in it.
    The effective number of independent points."""
    clusters = [(s, m) for s, m in clusters if m > 0]
    n = sum(m for _, m in clusters)
    k = len(clusters)
    if n == 0:
        return 0.0
    p = sum(s for s, _ in clusters) / n
    if p in (0.0, 1.0) or k < 2:
        return float(k)
    # The ratio estimator's variance over the binomial one.
    spread = k / (k - 1) * sum((s - p * m) ** 2 for s, m in clusters) / (n * n)
    deff = max(1.0, spread / (p * (1 - p) / n))
    return n / deff


class Share:
    """successes of points, counted cluster by cluster."""

    def __init__(self):
        self.clusters = []

    def add(self, flags):
        """One cluster's points: an iterable of true (counts) or false."""
        flags = list(flags)
        if flags:
            self.clusters.append((sum(1 for f in flags if f), len(flags)))

    @property
    def successes(self):
        return sum(s for s, _ in self.clusters)

    @property
    def points(self):
        return sum(m for _, m in self.clusters)

    def value(self):
        return self.successes / self.points if self.points else float("nan")

    def interval(self):
        n = self.points
        if n == 0:
            return float("nan"), float("nan")
        effective = effective_size(self.clusters)
        return wilson(self.value() * effective, effective)

    def text(self, counts=True):
        """"96.10 % [95.21, 96.93]" with, when counts, the counts: "(55 of 1400)"."""
        if not self.points:
            return "-"
        low, high = self.interval()
        shown = f"{100 * self.value():.2f} % [{100 * low:.2f}, {100 * high:.2f}]"
        return shown + (f" ({self.successes} of {self.points})" if counts else "")
