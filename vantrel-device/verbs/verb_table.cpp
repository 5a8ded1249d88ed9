// The verbs of vantrel-device: each row gives the usage its lines, the
// parser its options and files, and the dispatch its function.
#include <stdio.h>
#include <string.h>

#include "vantrel-device/verbs/device_command.h"
#include "vantrel-device/verbs/report_verbs.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

int TakeForce(DeviceCommand *command, const char *, char *) {
    command->force = true;
    return 0;
}

int TakeYes(DeviceCommand *command, const char *, char *) {
    command->yes = true;
    return 0;
}

// An option number from 1 to 10, in plain digits; one given again is kept once.
int TakeRestoreOption(DeviceCommand *command, const char *value, char problem[COMMAND_PROBLEM_SIZE]) {
    int32_t option = 0;
    bool digits = value[0] != '\0';
    for (const char *c = value; *c != '\0' && digits; c++) {
        if (*c < '0' || *c > '9' || option > CAL_OPTION_TEMPERATURE)
            digits = false;
        else
            option = option * 10 + (*c - '0');
    }
    if (!digits || option < CAL_OPTION_PM_5V || option > CAL_OPTION_TEMPERATURE) {
        snprintf(problem, COMMAND_PROBLEM_SIZE, "--option takes an option number from %d to %d, not '%.40s'",
                 (int)CAL_OPTION_PM_5V, (int)CAL_OPTION_TEMPERATURE, value);
        return -1;
    }
    for (int32_t i = 0; i < command->restoreOptionCount; i++) {
        if (command->restoreOptions[i] == option)
            return 0;
    }
    command->restoreOptions[command->restoreOptionCount++] = option;
    return 0;
}

int TakeAsFound(DeviceCommand *command, const char *, char problem[COMMAND_PROBLEM_SIZE]);
int TakeAsLeft(DeviceCommand *command, const char *, char problem[COMMAND_PROBLEM_SIZE]);

int TakeKind(DeviceCommand *command, VerifyKind kind, char problem[COMMAND_PROBLEM_SIZE]) {
    if (command->verify.kind != VERIFY_PLAIN) {
        snprintf(problem, COMMAND_PROBLEM_SIZE, "%s", "give one of --as-found and --as-left");
        return -1;
    }
    command->verify.kind = kind;
    return 0;
}

int TakeAsFound(DeviceCommand *command, const char *, char problem[COMMAND_PROBLEM_SIZE]) {
    return TakeKind(command, VERIFY_AS_FOUND, problem);
}

int TakeAsLeft(DeviceCommand *command, const char *, char problem[COMMAND_PROBLEM_SIZE]) {
    return TakeKind(command, VERIFY_AS_LEFT, problem);
}

int TakeRecord(DeviceCommand *command, const char *value, char *) {
    command->verify.record = value;
    return 0;
}

int TakeAsset(DeviceCommand *command, const char *value, char *) {
    command->verify.asset = value;
    return 0;
}

int TakeTechnician(DeviceCommand *command, const char *value, char *) {
    command->verify.technician = value;
    return 0;
}

int TakeStandards(DeviceCommand *command, const char *value, char *) {
    command->verify.standards = value;
    return 0;
}

int TakeAllowOverdue(DeviceCommand *command, const char *, char *) {
    command->verify.allowOverdue = true;
    return 0;
}

int TakeDecision(DeviceCommand *command, const char *value, char problem[COMMAND_PROBLEM_SIZE]) {
    if (strcmp(value, "guarded") == 0) {
        command->verify.rule = DECISION_GUARDED;
    } else if (strcmp(value, "simple") == 0) {
        command->verify.rule = DECISION_SIMPLE;
    } else {
        snprintf(problem, COMMAND_PROBLEM_SIZE, "--decision takes guarded or simple, not '%.40s'", value);
        return -1;
    }
    return 0;
}

const VerbOption SAVE_OPTIONS[] = {{"--force", nullptr, false, TakeForce}};
const VerbOption RESTORE_OPTIONS[] = {{"--yes", nullptr, false, TakeYes},
                                      {"--option", "N", true, TakeRestoreOption}};

const VerbOption VERIFY_OPTIONS[] = {
    {"--as-found", nullptr, false, TakeAsFound},       {"--as-left", nullptr, false, TakeAsLeft},
    {"--record", "FILE", false, TakeRecord},           {"--force", nullptr, false, TakeForce},
    {"--asset", "ID", false, TakeAsset},               {"--by", "NAME", false, TakeTechnician},
    {"--standards", "FILE", false, TakeStandards},     {"--allow-overdue", nullptr, false, TakeAllowOverdue},
    {"--decision", "RULE", false, TakeDecision},
};

template <size_t N>
constexpr int32_t CountOf(const VerbOption (&)[N]) {
    return (int32_t)N;
}

static_assert(CountOf(SAVE_OPTIONS) <= VERB_OPTION_LIMIT && CountOf(RESTORE_OPTIONS) <= VERB_OPTION_LIMIT &&
                  CountOf(VERIFY_OPTIONS) <= VERB_OPTION_LIMIT,
              "the parser keeps track of this many options a verb");

}  // namespace

const VerbEntry VERBS[] = {
    {"check", "", "check the bench before a calibration", nullptr, 0, 0, 0, RunCheck, nullptr},
    {"show", "[FILE]", "show the device's constants, or those saved in FILE", nullptr, 0, 0, 1, RunShow, nullptr},
    {"save", "[--force] FILE", "save the device's constants in FILE;\n--force replaces an existing FILE", SAVE_OPTIONS,
     CountOf(SAVE_OPTIONS), 1, 1, RunSave, nullptr},
    {"compare", "FILE", "compare the device's constants with FILE", nullptr, 0, 1, 1, RunCompare, nullptr},
    {"restore", "[--yes] FILE",
     "write the constants of FILE into the device;\n--yes writes without asking\n--option N (1 to 10, repeatable) "
     "restores\nonly the slots of option N",
     RESTORE_OPTIONS, CountOf(RESTORE_OPTIONS), 1, 1, RunRestore, nullptr},
    {"verify", "[OPTIONS]",
     "measure every quantity against the Vantrel's accuracy,\nwith its uncertainty and a decision rule:\n"
     "[--as-found|--as-left] [--by NAME]\n[--record FILE [--force] --asset ID]\n"
     "[--standards FILE [--allow-overdue]]\n[--decision guarded|simple]\n(see doc/verification.md)",
     VERIFY_OPTIONS, CountOf(VERIFY_OPTIONS), 0, 0, RunVerify, nullptr},
    {"certificate", "--as-left RECORD --out FILE [OPTIONS]",
     "make the calibration certificate of verify's records:\n--as-found RECORD, --lab FILE, --number ID,\n"
     "--customer NAME, --interval MONTHS, --paper A4|Letter,\n--json FILE (a JSON copy); --force replaces files",
     CERTIFICATE_OPTIONS, CERTIFICATE_OPTION_COUNT, 0, 0, RunCertificate, CheckCertificateCommand},
    {"history", "[--html FILE] [--force] RECORD...",
     "a device's results over time, its drift and when\nit would reach the limit; --html FILE: as a page",
     HISTORY_OPTIONS, HISTORY_OPTION_COUNT, 1, HISTORY_RECORD_LIMIT, RunHistory, CheckHistoryCommand},
};

const int32_t VERB_COUNT = (int32_t)(sizeof VERBS / sizeof VERBS[0]);
