#include "vantrel-device/record/decision.h"

#include <math.h>

Verdict Decide(DecisionRule rule, double error, double limit, double expanded) {
    double size = fabs(error);
    double guard = rule == DECISION_GUARDED ? expanded : 0.0;
    if (!(size <= limit + guard))  // a NaN fails here
        return VERDICT_FAIL;
    if (size <= limit - guard)
        return VERDICT_PASS;
    // Only a guard band leaves room between the two.
    return size <= limit ? VERDICT_CONDITIONAL_PASS : VERDICT_CONDITIONAL_FAIL;
}

Verdict WorseVerdict(Verdict a, Verdict b) { return a > b ? a : b; }

const char *VerdictName(Verdict verdict) {
    switch (verdict) {
    case VERDICT_PASS:
        return "pass";
    case VERDICT_CONDITIONAL_PASS:
        return "conditional pass";
    case VERDICT_CONDITIONAL_FAIL:
        return "conditional fail";
    case VERDICT_FAIL:
        return "fail";
    }
    return "fail";
}

const char *DecisionRuleName(DecisionRule rule) { return rule == DECISION_SIMPLE ? "simple" : "guarded"; }

const char *GuardBandName(DecisionRule rule) { return rule == DECISION_SIMPLE ? "0" : "U"; }

const char *DecisionStatement(DecisionRule rule) {
    if (rule == DECISION_SIMPLE)
        return "simple acceptance, guard band w = 0 (ILAC-G8:09/2019): pass when |error| <= limit, fail otherwise";
    return "non-binary guarded acceptance, guard band w = U (ILAC-G8:09/2019): pass when |error| <= limit - U, "
           "conditional pass when <= limit, conditional fail when <= limit + U, fail beyond";
}
