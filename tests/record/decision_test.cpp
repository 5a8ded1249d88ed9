// The one decision rule of verify, certificate and history, at its
// boundaries, and the one table of verdict names.
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/record/decision.h"
#include "vantrel-device/record/record_text.h"

namespace {

TEST(Decision, RulesGiveTheirVerdicts) {
    const struct {
        DecisionRule rule;
        double error;
        Verdict verdict;
    } cases[] = {
        {DECISION_GUARDED, 0.0, VERDICT_PASS},
        {DECISION_GUARDED, 0.9, VERDICT_PASS},
        {DECISION_GUARDED, -0.9, VERDICT_PASS},
        {DECISION_GUARDED, 0.95, VERDICT_CONDITIONAL_PASS},
        {DECISION_GUARDED, -1.0, VERDICT_CONDITIONAL_PASS},
        {DECISION_GUARDED, 1.05, VERDICT_CONDITIONAL_FAIL},
        {DECISION_GUARDED, 1.1, VERDICT_CONDITIONAL_FAIL},
        {DECISION_GUARDED, -1.2, VERDICT_FAIL},
        {DECISION_GUARDED, NAN, VERDICT_FAIL},
        {DECISION_SIMPLE, 0.95, VERDICT_PASS},
        {DECISION_SIMPLE, -1.0, VERDICT_PASS},
        {DECISION_SIMPLE, 1.05, VERDICT_FAIL},
        {DECISION_SIMPLE, NAN, VERDICT_FAIL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        SCOPED_TRACE(DecisionRuleName(c.rule));
        EXPECT_EQ(Decide(c.rule, c.error, 1.0, 0.1), c.verdict);
    }
    // A U larger than the limit leaves no pass: an error of 0 is then conditional.
    EXPECT_EQ(Decide(DECISION_GUARDED, 0.0, 1.0, 1.5), VERDICT_CONDITIONAL_PASS);
}

TEST(Decision, VerdictsOrderFromTheBestToTheWorst) {
    const Verdict order[] = {VERDICT_PASS, VERDICT_CONDITIONAL_PASS, VERDICT_CONDITIONAL_FAIL, VERDICT_FAIL};
    const char *names[] = {"pass", "conditional pass", "conditional fail", "fail"};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(VerdictName(order[i]), names[i]);
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(WorseVerdict(order[i], order[j]), order[i > j ? i : j]);
    }
    EXPECT_STREQ(GuardBandName(DECISION_GUARDED), "U");
    EXPECT_STREQ(GuardBandName(DECISION_SIMPLE), "0");
    for (DecisionRule rule : {DECISION_GUARDED, DECISION_SIMPLE})
        EXPECT_TRUE(IsFreeText(DecisionStatement(rule), strlen(DecisionStatement(rule))));
}

TEST(DecisionRule, GuardedBandsAndTheirEdges) {
    struct Case {
        DecisionRule rule;
        double error;
        Verdict verdict;
    };
    // limit 1, U 0.25: pass up to 0.75, conditional pass to 1,
    // conditional fail to 1.25, fail beyond; the sign never matters.
    const Case cases[] = {
        {DECISION_GUARDED, 0.0, VERDICT_PASS},
        {DECISION_GUARDED, 0.75, VERDICT_PASS},
        {DECISION_GUARDED, -0.75, VERDICT_PASS},
        {DECISION_GUARDED, 0.7500001, VERDICT_CONDITIONAL_PASS},
        {DECISION_GUARDED, 1.0, VERDICT_CONDITIONAL_PASS},
        {DECISION_GUARDED, -1.0000001, VERDICT_CONDITIONAL_FAIL},
        {DECISION_GUARDED, 1.25, VERDICT_CONDITIONAL_FAIL},
        {DECISION_GUARDED, 1.2500001, VERDICT_FAIL},
        {DECISION_SIMPLE, 1.0, VERDICT_PASS},
        {DECISION_SIMPLE, -1.0000001, VERDICT_FAIL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Decide(c.rule, c.error, 1.0, 0.25), c.verdict) << c.error << " " << DecisionRuleName(c.rule);
}

}  // namespace

namespace {

// Simple acceptance decides a point only at a TUR of 4 or more; guarded
// acceptance every other point, and every point when it is asked for.
TEST(Decision, SimpleAcceptanceOnlyWhereTheTurAllowsIt) {
    EXPECT_EQ(PointRule(DECISION_SIMPLE, 4.0), DECISION_SIMPLE);
    EXPECT_EQ(PointRule(DECISION_SIMPLE, 12.0), DECISION_SIMPLE);
    EXPECT_EQ(PointRule(DECISION_SIMPLE, 3.99), DECISION_GUARDED);
    EXPECT_EQ(PointRule(DECISION_SIMPLE, 0.8), DECISION_GUARDED);
    EXPECT_EQ(PointRule(DECISION_GUARDED, 12.0), DECISION_GUARDED);
    // At a TUR below 1 no rule passes a point: limit 1, U 1.25, error 0.
    for (DecisionRule asked : {DECISION_SIMPLE, DECISION_GUARDED}) {
        DecisionRule rule = PointRule(asked, 1.0 / 1.25);
        EXPECT_NE(DecidePoint(rule, 0.0, 0.0, 1.0, 1.25), VERDICT_PASS);
    }
}

// A TUR as the console and the pages show it reads on the side of each
// threshold it lies on: below 1 (no rule can pass the point) it never
// shows 1.0, below 4 (guarded under simple acceptance) never 4.0.
TEST(Decision, ATurReadsOnTheSideOfItsThresholds) {
    const struct {
        double tur;
        const char *text;
    } cases[] = {
        {0.368 / 0.380, "0.96"},             // 0.9684: was "1.0" beside its mark of TUR below 1
        {0.996, "0.99"},                     // two digits, rounded down
        {nextafter(1.0, 0.0), "0.99"},       // never up to 1
        {0.29 / 1.0, "0.29"},                // held as 0.28999...: no digit lost to the binary
        {0.54 / 0.78, "0.69"},               // 0.6923
        {0.5, "0.50"},
        {0.04, "0.040"},                     // two significant digits, however small
        {0.0996, "0.099"},
        {0.001234, "0.0012"},
        {1.0, "1.0"},                        // from 1 on, one decimal, rounded
        {1.04, "1.0"},
        {1.06, "1.1"},
        {3.94, "3.9"},
        {3.96, "3.9"},                       // rounded it would read 4.0, where simple acceptance starts
        {nextafter(4.0, 0.0), "3.9"},
        {4.0, "4.0"},
        {4.04, "4.0"},
        {12.37, "12.4"},
        {1e6, "1000000.0"},
        {NAN, "-"},
    };
    for (const auto &c : cases) {
        char text[TUR_TEXT_SIZE];
        FormatTur(c.tur, text);
        EXPECT_STREQ(text, c.text) << "TUR " << c.tur;
    }
}

// An output's error widened by half a code: limit 1, U 0.1, half a code 0.3.
TEST(Decision, HalfACodeWidensAnOutputsError) {
    EXPECT_EQ(DecidePoint(DECISION_GUARDED, 0.65, 0.0, 1.0, 0.1), VERDICT_PASS);              // 0.65 <= 0.9
    EXPECT_EQ(DecidePoint(DECISION_GUARDED, 0.65, 0.3, 1.0, 0.1), VERDICT_CONDITIONAL_PASS);  // 0.95
    EXPECT_EQ(DecidePoint(DECISION_GUARDED, -0.75, 0.3, 1.0, 0.1), VERDICT_CONDITIONAL_FAIL); // 1.05
    EXPECT_EQ(DecidePoint(DECISION_SIMPLE, 0.75, 0.3, 1.0, 0.1), VERDICT_FAIL);                // 1.05
    EXPECT_EQ(DecidePoint(DECISION_SIMPLE, 0.65, 0.3, 1.0, 0.1), VERDICT_PASS);                // 0.95
}

}  // namespace
