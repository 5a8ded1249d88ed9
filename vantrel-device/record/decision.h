#ifndef VANTREL_DEVICE_RECORD_DECISION_H
#define VANTREL_DEVICE_RECORD_DECISION_H

// Statements of conformity by the decision rules of ILAC-G8:09/2019.

// From the best to the worst.
enum Verdict { VERDICT_PASS, VERDICT_CONDITIONAL_PASS, VERDICT_CONDITIONAL_FAIL, VERDICT_FAIL };

enum DecisionRule {
    DECISION_GUARDED,  // non-binary, guard band w = U
    DECISION_SIMPLE    // w = 0: pass or fail
};

// The verdict on an error e against the limit TL with the uncertainty U. An
// error that is not a number fails.
Verdict Decide(DecisionRule rule, double error, double limit, double expanded);

Verdict WorseVerdict(Verdict a, Verdict b);

// "pass", "conditional pass", "conditional fail", "fail".
const char *VerdictName(Verdict verdict);

// "guarded" or "simple".
const char *DecisionRuleName(DecisionRule rule);
// "U" or "0".
const char *GuardBandName(DecisionRule rule);
// The rule in one sentence, as printed and recorded.
const char *DecisionStatement(DecisionRule rule);

#endif
