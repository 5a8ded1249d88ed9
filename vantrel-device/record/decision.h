// Statements of conformity by the decision rules of ILAC-G8:09/2019: the
// one place that decides a point, and the one table of the verdicts' names.
#ifndef VANTREL_DEVICE_RECORD_DECISION_H
#define VANTREL_DEVICE_RECORD_DECISION_H

#include <stdint.h>

// From the best to the worst, so that the worst is the largest.
enum Verdict { VERDICT_PASS, VERDICT_CONDITIONAL_PASS, VERDICT_CONDITIONAL_FAIL, VERDICT_FAIL, VERDICT_COUNT };

enum DecisionRule {
    DECISION_GUARDED,  // non-binary, guard band w = U
    DECISION_SIMPLE,   // w = 0: pass or fail
    DECISION_RULE_COUNT
};

// "pass", "conditional pass", "conditional fail", "fail", as the output and
// the record write them, in Verdict's order.
extern const char *const VERDICT_NAMES[VERDICT_COUNT];
// "guarded", "simple"; and their guard bands "U", "0".
extern const char *const DECISION_RULE_NAMES[DECISION_RULE_COUNT];
extern const char *const GUARD_BAND_NAMES[DECISION_RULE_COUNT];

// Simple acceptance decides a point only where the limit is at least this
// many times its U (the common rule, ANSI/NCSL Z540.3's fallback): its false
// accepts grow as U nears the limit, and below a TUR of 1 no rule can pass a
// point honestly. Any other point is decided by guarded acceptance.
const int32_t SIMPLE_TUR_AT_LEAST = 4;

// The verdict on an error e against the limit TL with the uncertainty U. An
// error that is not a number fails.
Verdict Decide(DecisionRule rule, double error, double limit, double expanded);

// The rule that decides a point when rule is asked for: simple only at a
// TUR of SIMPLE_TUR_AT_LEAST or more.
DecisionRule PointRule(DecisionRule rule, double tur);

// A point's verdict by its rule: its error widened by halfCode, what a
// DAC's rounding may add between its codes (0 for anything else), against
// the limit with U.
Verdict DecidePoint(DecisionRule pointRule, double error, double halfCode, double limit, double expanded);

Verdict WorseVerdict(Verdict a, Verdict b);

// The worst verdict of count items that each hold one (a quantity's points,
// a record's quantities); pass for none. verify and the reader fold alike.
template <typename Item>
Verdict WorstVerdict(const Item *items, int32_t count) {
    Verdict worst = VERDICT_PASS;
    for (int32_t i = 0; i < count; i++)
        worst = WorseVerdict(worst, items[i].verdict);
    return worst;
}

const char *VerdictName(Verdict verdict);
const char *DecisionRuleName(DecisionRule rule);
const char *GuardBandName(DecisionRule rule);
// The rule in one sentence, as printed and recorded.
const char *DecisionStatement(DecisionRule rule);

#endif
