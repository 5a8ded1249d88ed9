// The tool's S2 fit of groups read from standard input ("days results
// in-tolerance" per line), with the target and level as arguments, for
// s2_example_test.py to compare with a fit of its own.
#include <stdio.h>
#include <stdlib.h>

#include "vantrel-device/store/interval_analysis.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: s2_probe TARGET LEVEL < groups\n");
        return 2;
    }
    static IntervalGroup groups[S2_GROUP_LIMIT];
    int32_t count = 0;
    double days = 0;
    int results = 0, in = 0;
    while (count < S2_GROUP_LIMIT && scanf("%lf %d %d", &days, &results, &in) == 3)
        groups[count++] = IntervalGroup{days, results, in};
    S2Fit fit;
    FitS2(groups, count, atof(argv[1]), atof(argv[2]), &fit);
    printf("stated %d\nwhy %s\nlambda %.12g\nlambda_low %.12g\nlambda_high %.12g\ninterval %.12g\n"
           "interval_low %.12g\ninterval_high %.12g\ndeviance %.12g\ndegrees %d\nchance %.12g\n",
           fit.stated ? 1 : 0, fit.why, fit.lambda, fit.lambdaLow, fit.lambdaHigh, fit.interval, fit.intervalLow,
           fit.intervalHigh, fit.deviance, (int)fit.degrees, fit.fitChance);
    return 0;
}
