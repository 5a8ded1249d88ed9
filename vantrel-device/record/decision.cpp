/*
 * Judges an error against its limit and uncertainty: PointRule picks the rule for a point,
 * DecidePoint widens the error and hands it to Decide, and WorseVerdict merges two verdicts into
 * one.
 */
#include "vantrel-device/record/decision.h"

#include <math.h>

const char *const VERDICT_NAMES[VERDICT_COUNT] = {"pass", "conditional pass", "conditional fail", "fail"};
const char *const DECISION_RULE_NAMES[DECISION_RULE_COUNT] = {"guarded", "simple"};
const char *const GUARD_BAND_NAMES[DECISION_RULE_COUNT] = {"U", "0"};

Verdict Decide(DecisionRule rule, double error, double limit, double expanded) {
    double size = fabs(error);
    double guard = rule == DECISION_GUARDED ? expanded : 0.0;
    if (!(size <= limit + guard))  // a NaN fails here
        return VERDICT_FAIL;
    // Guarded, with limit 10 and U 2: 7 passes, 9 is a conditional pass, 11 a conditional fail and
    // 13 a fail. A U above the limit makes the difference negative, so nothing passes outright.
    if (size <= limit - guard)
        return VERDICT_PASS;
    // Only a guard band leaves room between the two.
    return size <= limit ? VERDICT_CONDITIONAL_PASS : VERDICT_CONDITIONAL_FAIL;
}

// A NaN TUR fails the comparison and so gets the guarded rule.
DecisionRule PointRule(DecisionRule rule, double tur) {
    return rule == DECISION_SIMPLE && tur >= (double)SIMPLE_TUR_AT_LEAST ? DECISION_SIMPLE : DECISION_GUARDED;
}

// An error of -0.9 with a halfCode of 0.2 is judged as 1.1.
Verdict DecidePoint(DecisionRule pointRule, double error, double halfCode, double limit, double expanded) {
    return Decide(pointRule, fabs(error) + halfCode, limit, expanded);
}

// Relies on the values of Verdict rising from best to worst.
Verdict WorseVerdict(Verdict a, Verdict b) { return a > b ? a : b; }

const char *VerdictName(Verdict verdict) {
    return verdict >= VERDICT_PASS && verdict < VERDICT_COUNT ? VERDICT_NAMES[verdict] : VERDICT_NAMES[VERDICT_FAIL];
}

const char *DecisionRuleName(DecisionRule rule) { return DECISION_RULE_NAMES[rule == DECISION_SIMPLE ? 1 : 0]; }

const char *GuardBandName(DecisionRule rule) { return GUARD_BAND_NAMES[rule == DECISION_SIMPLE ? 1 : 0]; }

// The 4 is spelled out in the text, so it must change together with SIMPLE_TUR_AT_LEAST.
const char *DecisionStatement(DecisionRule rule) {
    if (rule == DECISION_SIMPLE)
        return "simple acceptance, guard band w = 0 (ILAC-G8:09/2019), at points whose TUR is 4 or more: pass when "
               "|error| <= limit, fail otherwise; every other point by non-binary guarded acceptance, w = U";
    return "non-binary guarded acceptance, guard band w = U (ILAC-G8:09/2019): pass when |error| <= limit - U, "
           "conditional pass when <= limit, conditional fail when <= limit + U, fail beyond";
}
