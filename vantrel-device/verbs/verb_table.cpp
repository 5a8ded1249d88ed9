// The verbs of vantrel-device: each row gives the usage its lines, the
// parser its options and files, and the dispatch its function.
// Each verb's options are taken here, and its whole command line checked
// here, so that nothing about a verb's arguments lives anywhere else.
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/store/store_address.h"
#include "vantrel-device/verbs/device_command.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

// Shared by save, verify, certificate and history, which set the same flag. Like the other Take
// functions it returns 0 when the option is accepted; one that can refuse writes its reason in
// problem.
int TakeForce(DeviceCommand *command, const char *, char *) {
    command->force = true;
    return 0;
}

int TakeYes(DeviceCommand *command, const char *, char *) {
    command->yes = true;
    return 0;
}

// An option number from 1 to 10, in plain digits; one given again is kept once.
int TakeRestoreOption(DeviceCommand *command, const char *value, char problem[PROBLEM_TEXT_SIZE]) {
    int32_t option = 0;
    bool digits = value[0] != '\0';
    // An empty value starts with digits false and so is refused without entering the loop.
    for (const char *c = value; *c != '\0' && digits; c++) {
        // The size test comes before the multiplication, so a long run of digits stops early and
        // cannot overflow. "1000" gives 1, 10 and 100, then stops at its fourth character; "100"
        // ends the loop as 100 and is refused by the range test below. Leading zeros pass: "007"
        // is 7.
        if (*c < '0' || *c > '9' || option > QUANTITY_TEMPERATURE)
            digits = false;
        else
            option = option * 10 + (*c - '0');
    }
    if (!digits || option < QUANTITY_PM_5V || option > QUANTITY_TEMPERATURE) {
        char quoted[QUOTED_VALUE_ROOM + 1];
        return Refuse(problem, "--option takes an option number from %d to %d, not '%s'", (int)QUANTITY_PM_5V,
                      (int)QUANTITY_TEMPERATURE, QuoteValue(value, quoted));
    }
    Quantity quantity = QuantityFactsOf(option)->quantity;
    // Dropping repeats also bounds the list: however often --option is given, there is at most one
    // entry for each valid option number, and restoreOptions needs room for no more than that.
    for (int32_t i = 0; i < command->restoreOptionCount; i++) {
        if (command->restoreOptions[i] == quantity)
            return 0;
    }
    command->restoreOptions[command->restoreOptionCount++] = quantity;
    return 0;
}

// Both kind options come through here, so a second one is refused in whichever order they stand.
// kindGiven records that a choice was made, which the value of kind alone could not tell.
int TakeKind(DeviceCommand *command, RecordKind kind, char problem[PROBLEM_TEXT_SIZE]) {
    if (command->verify.kindGiven)
        return Refuse(problem, "%s", "give one of --as-found and --as-left");
    command->verify.kindGiven = true;
    command->verify.kind = kind;
    return 0;
}

int TakeAsFound(DeviceCommand *command, const char *, char problem[PROBLEM_TEXT_SIZE]) {
    return TakeKind(command, RECORD_AS_FOUND, problem);
}

int TakeAsLeft(DeviceCommand *command, const char *, char problem[PROBLEM_TEXT_SIZE]) {
    return TakeKind(command, RECORD_AS_LEFT, problem);
}

// Keeps the pointer, not a copy, as the other options with a text value do: the argument's
// characters must live as long as the command.
int TakeRecord(DeviceCommand *command, const char *value, char *) {
    command->verify.record = value;
    return 0;
}

// Taken unchecked: the asset, technician, serial and condition texts are judged together in
// CheckVerifyCommand, once the options are in.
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

int TakeSerial(DeviceCommand *command, const char *value, char *) {
    command->verify.serial = value;
    return 0;
}

// A value that is not a day is refused before the assignment, so received is either a checked day
// or what it was before.
int TakeReceived(DeviceCommand *command, const char *value, char problem[PROBLEM_TEXT_SIZE]) {
    char quoted[QUOTED_VALUE_ROOM + 1];
    if (!IsDayText(value, strlen(value)))
        return Refuse(problem, "--received takes a day YYYY-MM-DD, not '%s'", QuoteValue(value, quoted));
    command->verify.received = value;
    return 0;
}

int TakeCondition(DeviceCommand *command, const char *value, char *) {
    command->verify.condition = value;
    return 0;
}

int TakeAllowOverdue(DeviceCommand *command, const char *, char *) {
    command->verify.allowOverdue = true;
    return 0;
}

// An instrument's address, checked here so that a bad one is a usage error.
int TakeInstrument(const char *option, const char *value, InstrumentAddress *address, bool *given,
                   char problem[PROBLEM_TEXT_SIZE]) {
    InstrumentFault fault;
    // Parses straight into the command's own address. *given is set after a successful parse, so
    // an address that was refused is not marked as present, whatever the parser left in it.
    if (ParseInstrumentAddress(value, address, &fault) != 0) {
        char shown[64];
        ShowValue(value, strlen(value), sizeof shown - 1, shown);
        // The parser's own reason, as vantrel-cal gives it.
        return Refuse(problem, "%s: '%s' is %s (%s)", option, shown, InstrumentErrorText(fault.code), fault.detail);
    }
    *given = true;
    return 0;
}

// The same bench index must pick the address and its flag, since the flag is what says that the
// address at that index was given.
int TakeMeter(DeviceCommand *c, const char *v, char *p) {
    return TakeInstrument("--meter", v, &c->verify.instrument[BENCH_METER], &c->verify.hasInstrument[BENCH_METER], p);
}
int TakeThermometer(DeviceCommand *c, const char *v, char *p) {
    return TakeInstrument("--thermometer", v, &c->verify.instrument[BENCH_THERMOMETER],
                          &c->verify.hasInstrument[BENCH_THERMOMETER], p);
}

// The match is exact, case included: "Guarded" is refused. A refusal leaves the rule as it was.
int TakeDecision(DeviceCommand *command, const char *value, char problem[PROBLEM_TEXT_SIZE]) {
    if (strcmp(value, "guarded") == 0) {
        command->verify.rule = DECISION_GUARDED;
    } else if (strcmp(value, "simple") == 0) {
        command->verify.rule = DECISION_SIMPLE;
    } else {
        char quoted[QUOTED_VALUE_ROOM + 1];
        return Refuse(problem, "--decision takes guarded or simple, not '%s'", QuoteValue(value, quoted));
    }
    return 0;
}

// A file's name, as the files after the options are taken.
int TakeName(const char **target, const char *option, const char *value, char problem[PROBLEM_TEXT_SIZE]) {
    // An empty name must stop here, because later checks ask just whether the pointer is null: an
    // empty --out would otherwise satisfy CheckCertificateCommand.
    if (value[0] == '\0')
        return Refuse(problem, "%s takes a file's name, not an empty one", option);
    *target = value;
    return 0;
}

// The certificate's --as-found and --as-left name record files, while verify's options of the same
// names are flags that choose a kind. The separate option tables keep them apart.
int TakeFoundRecord(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.asFound, "--as-found", v, p); }
int TakeLeftRecord(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.asLeft, "--as-left", v, p); }
int TakeLab(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.lab, "--lab", v, p); }
// Here --json takes the name of a file to write; the --json of due is a flag, taken by
// TakeJsonFormat.
int TakeJson(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.json, "--json", v, p); }
int TakeDcc(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.dcc, "--dcc", v, p); }
int TakeOut(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.out, "--out", v, p); }
int TakeHtml(DeviceCommand *c, const char *v, char *p) { return TakeName(&c->report.html, "--html", v, p); }

// A text the certificate shows: what a record's texts may be.
int TakeText(const char **target, const char *option, const char *value, char problem[PROBLEM_TEXT_SIZE]) {
    // Checked as the option is taken, unlike verify's texts, so the message can name the option
    // directly. An empty text is refused too.
    if (!IsFreeText(value, strlen(value)))
        return Refuse(problem, "%s takes 1 to 200 characters without a control character", option);
    *target = value;
    return 0;
}

int TakeNumber(DeviceCommand *c, const char *v, char *p) { return TakeText(&c->report.number, "--number", v, p); }
int TakeCustomer(DeviceCommand *c, const char *v, char *p) {
    return TakeText(&c->report.customer, "--customer", v, p);
}
// Three verbs have a --serial with different targets: verify writes verify.serial, certificate
// writes report.serial, and store list writes the filter store.serial.
int TakeReportSerial(DeviceCommand *c, const char *v, char *p) { return TakeText(&c->report.serial, "--serial", v, p); }

// The day is kept as text once it has passed the check; nothing here turns it into a number.
int TakeAuthorisedOn(DeviceCommand *command, const char *value, char problem[PROBLEM_TEXT_SIZE]) {
    char quoted[QUOTED_VALUE_ROOM + 1];
    if (!IsDayText(value, strlen(value)))
        return Refuse(problem, "--authorised-on takes a day of the calendar, YYYY-MM-DD, not '%s'",
                      QuoteValue(value, quoted));
    command->report.authorisedOn = value;
    return 0;
}

// True when value is 1 to most plain digits, their number in *number.
bool IsPlainNumber(const char *value, size_t most, int32_t *number) {
    *number = 0;
    // The length is tested before a digit is read, and that is what keeps the sum within an
    // int32_t: the callers allow 3 and 5 digits, so 99999 is the largest result. A limit above 9
    // digits could overflow.
    size_t length = strlen(value);
    bool digits = length > 0 && length <= most;
    for (size_t i = 0; i < length && digits; i++) {
        // The sum still takes in the character that ends the loop: "12x" leaves 12 * 10 + 72 = 192
        // in *number. The number therefore means something just when the function returns true.
        digits = value[i] >= '0' && value[i] <= '9';
        *number = *number * 10 + (value[i] - '0');
    }
    return digits;
}

// A whole number of months, 1 to REPORT_INTERVAL_LIMIT, in plain digits.
int TakeInterval(DeviceCommand *command, const char *value, char problem[PROBLEM_TEXT_SIZE]) {
    int32_t months = 0;
    // Three digits are enough for the limit of 120 months. "012" passes as 12, "0012" is too long,
    // and "0" is caught by the lower bound.
    bool digits = IsPlainNumber(value, 3, &months);
    char quoted[QUOTED_VALUE_ROOM + 1];
    // The message writes out 1 and 120 itself, so it has to change together with
    // REPORT_INTERVAL_LIMIT.
    if (!digits || months < 1 || months > REPORT_INTERVAL_LIMIT)
        return Refuse(problem, "--interval takes a whole number of months from 1 to 120, not '%s'",
                      QuoteValue(value, quoted));
    command->report.intervalMonths = months;
    return 0;
}

int TakePaper(DeviceCommand *command, const char *value, char problem[PROBLEM_TEXT_SIZE]) {
    char quoted[QUOTED_VALUE_ROOM + 1];
    if (strcmp(value, "A4") != 0 && strcmp(value, "Letter") != 0)
        return Refuse(problem, "--paper takes A4 or Letter, not '%s'", QuoteValue(value, quoted));
    // Once the test above has passed, the value is one of two words, so a single flag holds the
    // choice and A4 is its false.
    command->report.letter = strcmp(value, "Letter") == 0;
    return 0;
}

// --store ADDRESS: a path or a PostgreSQL connection string, checked here
// so that an address that is none is a usage error.
int TakeStore(DeviceCommand *command, const char *value, char problem[PROBLEM_TEXT_SIZE]) {
    // Parsed just to be judged: the parsed address is dropped and the command keeps the text,
    // which the verbs hand on when they open the store.
    StoreAddress address;
    // The address parser is given problem itself, so -1 is returned without a message of its own
    // from here.
    if (ParseStoreAddress(value, &address, problem) != 0)
        return -1;
    command->store.address = value;
    return 0;
}

// These write to store, where the values select records; the certificate's own texts go to report
// through the same TakeText check.
int TakeStoreAsset(DeviceCommand *c, const char *v, char *p) { return TakeText(&c->store.asset, "--asset", v, p); }
int TakeStoreSerial(DeviceCommand *c, const char *v, char *p) {
    return TakeText(&c->store.serial, "--serial", v, p);
}
// Shares its name with the row callback in verb_intervals.cpp; both sit in unnamed namespaces, so
// they do not clash.
int TakeModel(DeviceCommand *c, const char *v, char *p) { return TakeText(&c->store.model, "--model", v, p); }

// The option's name is a parameter because --due-by and --on share this check, and the message
// must name the one that was given.
int TakeStoreDay(const char **target, const char *option, const char *value, char problem[PROBLEM_TEXT_SIZE]) {
    char quoted[QUOTED_VALUE_ROOM + 1];
    if (!IsDayText(value, strlen(value)))
        return Refuse(problem, "%s takes a day YYYY-MM-DD, not '%s'", option, QuoteValue(value, quoted));
    *target = value;
    return 0;
}

int TakeDueBy(DeviceCommand *c, const char *v, char *p) { return TakeStoreDay(&c->store.dueBy, "--due-by", v, p); }
int TakeOn(DeviceCommand *c, const char *v, char *p) { return TakeStoreDay(&c->store.on, "--on", v, p); }

// A whole number of days from 0 to 36525 (a century), in plain digits.
int TakeWithin(DeviceCommand *command, const char *value, char problem[PROBLEM_TEXT_SIZE]) {
    int32_t days = 0;
    // Five digits hold the largest value, 36525, and keep the sum small; 99999 still gets through
    // this step and is refused by the range test.
    bool digits = IsPlainNumber(value, 5, &days);
    char quoted[QUOTED_VALUE_ROOM + 1];
    if (!digits || days > 36525)
        return Refuse(problem, "--within takes a whole number of days from 0 to 36525, not '%s'",
                      QuoteValue(value, quoted));
    // Zero is a valid number of days, so a separate flag is needed to tell "--within 0" from no
    // --within.
    command->store.hasWithin = true;
    command->store.withinDays = days;
    return 0;
}

// DUE_TEXT doubles as "no format chosen yet", so the command must start out with it. Once --csv or
// --json has replaced it, a second format option is refused.
int TakeFormat(DeviceCommand *command, DueFormat format, char problem[PROBLEM_TEXT_SIZE]) {
    if (command->store.format != DUE_TEXT)
        return Refuse(problem, "%s", "give one of --csv and --json");
    command->store.format = format;
    return 0;
}

int TakeCsv(DeviceCommand *c, const char *, char *p) { return TakeFormat(c, DUE_CSV, p); }
int TakeJsonFormat(DeviceCommand *c, const char *, char *p) { return TakeFormat(c, DUE_JSON, p); }

// What verify's options cannot say one by one: the options that need one
// another, and the texts a record keeps.
int CheckVerifyCommand(const DeviceCommand *command, char problem[PROBLEM_TEXT_SIZE]) {
    const VerifyOptions *options = &command->verify;
    // These rules can be tested only when the whole command line has been taken, since the options
    // may come in either order. --asset without --record passes; --record without --asset does
    // not.
    if (options->record != nullptr && options->asset == nullptr)
        return Refuse(problem, "%s", "verify --record needs --asset ID: the device reports no serial number");
    // Both --force and --store act on the record file, so without --record they would have nothing
    // to work on.
    if (command->force && options->record == nullptr)
        return Refuse(problem, "%s", "verify --force goes with --record FILE");
    if (command->store.address != nullptr && options->record == nullptr)
        return Refuse(problem, "%s", "verify --store goes with --record FILE: the store files the record file");
    // The two arrays run in parallel: an index gives a text and the option to name in the message.
    // A new text needs an entry in both at the same place, and the loop's bound raised.
    const char *texts[4] = {options->asset, options->technician, options->serial, options->condition};
    const char *names[4] = {"--asset", "--by", "--serial", "--condition"};
    for (int i = 0; i < 4; i++) {
        // A null means the option was not given, and must be tested before strlen reads the text.
        if (texts[i] != nullptr && !IsFreeText(texts[i], strlen(texts[i])))
            return Refuse(problem, "%s: give 1 to 200 characters without a control character", names[i]);
    }
    return 0;
}

int CheckCertificateCommand(const DeviceCommand *command, char problem[PROBLEM_TEXT_SIZE]) {
    const ReportOptions *o = &command->report;
    const StoreOptions *store = &command->store;
    // Comparing the two tests refuses exactly the case where one of --asset and --on is given
    // without the other. After it, a set asset also means a set day, so the checks below ask about
    // the asset alone.
    if ((store->asset != nullptr) != (store->on != nullptr))
        return Refuse(problem, "%s", "certificate --asset ID goes with --on DAY: the records from the store");
    // Either record file rules out the store, --as-found included.
    if (store->asset != nullptr && (o->asLeft != nullptr || o->asFound != nullptr))
        return Refuse(problem, "%s", "certificate takes its records from files (--as-left) or from the store "
                                     "(--asset and --on), not both");
    if (store->address != nullptr && store->asset == nullptr)
        return Refuse(problem, "%s", "certificate --store goes with --asset ID --on DAY");
    // --as-found alone is not enough: with neither --as-left nor --asset the command is refused
    // here, whatever else was given.
    if (o->asLeft == nullptr && store->asset == nullptr)
        return Refuse(problem, "%s", "certificate needs --as-left RECORD, or --asset ID --on DAY from the store");
    if (o->out == nullptr)
        return Refuse(problem, "%s", "certificate needs --out FILE");
    // That no file is written over one read, nor two into one, the verb
    // judges by the files themselves (RefuseOneFileTwice), not their names.
    return 0;
}

int CheckHistoryCommand(const DeviceCommand *command, char problem[PROBLEM_TEXT_SIZE]) {
    // The first two tests together leave exactly one source, files or the store. The verb's row
    // allows zero files for the sake of --asset, so the need for at least one RECORD without it is
    // enforced here.
    if (command->store.asset != nullptr && command->fileCount > 0)
        return Refuse(problem, "%s", "history reads RECORD files or --asset ID from the store, not both");
    if (command->store.asset == nullptr && command->fileCount == 0)
        return Refuse(problem, "%s", "history needs a RECORD, or --asset ID to read the store");
    // Reached with files and no asset: a store address would then go unused, so it is refused.
    if (command->store.address != nullptr && command->store.asset == nullptr)
        return Refuse(problem, "%s", "history --store goes with --asset ID");
    return 0;
}

// An option's row has no way to say that the option is required, so that is tested here. RunStatus
// relies on it: it prints both texts and takes the day's number without testing for null.
int CheckStatusCommand(const DeviceCommand *command, char problem[PROBLEM_TEXT_SIZE]) {
    if (command->store.asset == nullptr || command->store.on == nullptr)
        return Refuse(problem, "%s", "status needs --asset ID and --on DAY");
    return 0;
}

// A row holds the option's name, the name of its value or null for a flag, whether it may be
// repeated, and the function that takes it.
const VerbOption SAVE_OPTIONS[] = {{"--force", nullptr, false, TakeForce}};
// --option is the one row in these tables marked as repeatable; TakeRestoreOption gathers its
// values into a list, where the other functions set a single field.
const VerbOption RESTORE_OPTIONS[] = {{"--yes", nullptr, false, TakeYes},
                                      {"--option", "N", true, TakeRestoreOption}};

// The options with values fill the verify part of the command, apart from --store, whose address
// goes to the store part that other verbs use as well.
const VerbOption VERIFY_OPTIONS[] = {
    {"--as-found", nullptr, false, TakeAsFound},       {"--as-left", nullptr, false, TakeAsLeft},
    {"--record", "FILE", false, TakeRecord},           {"--force", nullptr, false, TakeForce},
    {"--asset", "ID", false, TakeAsset},               {"--by", "NAME", false, TakeTechnician},
    {"--standards", "FILE", false, TakeStandards},     {"--allow-overdue", nullptr, false, TakeAllowOverdue},
    {"--decision", "RULE", false, TakeDecision},       {"--serial", "SERIAL", false, TakeSerial},
    {"--received", "DAY", false, TakeReceived},        {"--condition", "TEXT", false, TakeCondition},
    {"--meter", "ADDRESS", false, TakeMeter},          {"--thermometer", "ADDRESS", false, TakeThermometer},
    {"--store", "ADDRESS", false, TakeStore},
};

// With 16 rows this is the longest of the tables, so VERB_OPTION_LIMIT cannot be lower than 16.
const VerbOption CERTIFICATE_OPTIONS[] = {
    {"--as-found", "RECORD", false, TakeFoundRecord}, {"--as-left", "RECORD", false, TakeLeftRecord},
    {"--lab", "FILE", false, TakeLab},            {"--number", "ID", false, TakeNumber},
    {"--customer", "NAME", false, TakeCustomer},  {"--serial", "SERIAL", false, TakeReportSerial},
    {"--authorised-on", "DATE", false, TakeAuthorisedOn}, {"--interval", "MONTHS", false, TakeInterval},
    {"--paper", "A4|Letter", false, TakePaper},   {"--json", "FILE", false, TakeJson},
    {"--dcc", "FILE", false, TakeDcc},            {"--out", "FILE", false, TakeOut},
    {"--force", nullptr, false, TakeForce},       {"--asset", "ID", false, TakeStoreAsset},
    {"--on", "DAY", false, TakeOn},               {"--store", "ADDRESS", false, TakeStore},
};

const VerbOption HISTORY_OPTIONS[] = {{"--html", "FILE", false, TakeHtml},
                                      {"--force", nullptr, false, TakeForce},
                                      {"--asset", "ID", false, TakeStoreAsset},
                                      {"--store", "ADDRESS", false, TakeStore}};

const VerbOption IMPORT_OPTIONS[] = {{"--store", "ADDRESS", false, TakeStore}};
// No check function goes with this table: the three filters are independent, and leaving them out
// is allowed.
const VerbOption LIST_OPTIONS[] = {{"--store", "ADDRESS", false, TakeStore},
                                   {"--asset", "ID", false, TakeStoreAsset},
                                   {"--serial", "SERIAL", false, TakeStoreSerial},
                                   {"--due-by", "DAY", false, TakeDueBy}};
const VerbOption DUE_OPTIONS[] = {{"--store", "ADDRESS", false, TakeStore},
                                  {"--within", "DAYS", false, TakeWithin},
                                  {"--csv", nullptr, false, TakeCsv},
                                  {"--json", nullptr, false, TakeJsonFormat}};
const VerbOption STATUS_OPTIONS[] = {{"--store", "ADDRESS", false, TakeStore},
                                     {"--asset", "ID", false, TakeStoreAsset},
                                     {"--on", "DAY", false, TakeOn}};
const VerbOption INTERVALS_OPTIONS[] = {{"--store", "ADDRESS", false, TakeStore},
                                        {"--model", "MODEL", false, TakeModel}};

// Taking the array by reference lets the compiler deduce its length, and a plain pointer would not
// compile. Being constexpr, it serves the static_assert below as well as the rows of VERBS.
template <size_t N>
constexpr int32_t CountOf(const VerbOption (&)[N]) {
    return (int32_t)N;
}

// Stops the build when a table outgrows the parser's limit. The tables are named one by one, so a
// new long one must be added here by hand.
static_assert(CountOf(SAVE_OPTIONS) <= VERB_OPTION_LIMIT && CountOf(RESTORE_OPTIONS) <= VERB_OPTION_LIMIT &&
                  CountOf(VERIFY_OPTIONS) <= VERB_OPTION_LIMIT && CountOf(CERTIFICATE_OPTIONS) <= VERB_OPTION_LIMIT &&
                  CountOf(HISTORY_OPTIONS) <= VERB_OPTION_LIMIT && CountOf(LIST_OPTIONS) <= VERB_OPTION_LIMIT,
              "the parser keeps track of this many options a verb");

}  // namespace

// A row gives the verb's name, its arguments and description for the usage, its options and their
// number, the fewest and most files, the function that runs it and an optional check of the whole
// command. Thus 1, 1 demands exactly one file, as for save, and 0, 1 makes it optional, as for
// show. A null check means that no rule ties the options together. The \n in a description breaks
// it into usage lines.
const VerbEntry VERBS[] = {
    {"check", "", "check the bench before a calibration", nullptr, 0, 0, 0, RunCheck, nullptr},
    {"show", "[FILE]", "show the device's constants, or those saved in FILE", nullptr, 0, 0, 1, RunShow, nullptr},
    {"save", "[--force] FILE", "save the device's constants in FILE;\n--force replaces an existing FILE", SAVE_OPTIONS,
     CountOf(SAVE_OPTIONS), 1, 1, RunSave, nullptr},
    {"compare", "FILE", "compare the device's constants with FILE", nullptr, 0, 1, 1, RunCompare, nullptr},
    {"restore", "[--yes] FILE",
     "write the constants of FILE into the device;\n--yes writes without asking (but never a\nconstant beyond any calibration)\n--option N (1 to 10, repeatable) "
     "restores\nonly the slots of option N",
     RESTORE_OPTIONS, CountOf(RESTORE_OPTIONS), 1, 1, RunRestore, nullptr},
    {"verify", "[OPTIONS]",
     "measure every quantity against the Vantrel's accuracy,\nwith its uncertainty and a decision rule:\n"
     "[--as-found|--as-left] [--by NAME]\n[--record FILE [--force] --asset ID]\n"
     "[--standards FILE [--allow-overdue]]\n[--decision guarded|simple]\n"
     "[--serial SERIAL] [--received DAY] [--condition TEXT]\n"
     "[--meter ADDRESS] [--thermometer ADDRESS]: read them\nover SCPI (see doc/verification.md)\n"
     "[--store ADDRESS]: file the record in the store",
     VERIFY_OPTIONS, CountOf(VERIFY_OPTIONS), 0, 0, RunVerify, CheckVerifyCommand},
    {"certificate", "--as-left RECORD --out FILE [OPTIONS]",
     "make the calibration certificate of verify's records:\n--as-found RECORD, --lab FILE, --number ID,\n"
     "--customer NAME, --serial SERIAL,\n--authorised-on DATE, --interval MONTHS,\n"
     "--paper A4|Letter, --json FILE (a JSON copy),\n--dcc FILE (a DCC: PTB's Digital Calibration\n"
     "Certificate 3.1.2, in XML);\n"
     "--force replaces files; --asset ID --on DAY\n"
     "[--store ADDRESS] in place of --as-left: the\nasset's records of DAY from the store",
     CERTIFICATE_OPTIONS, CountOf(CERTIFICATE_OPTIONS), 0, 0, RunCertificate, CheckCertificateCommand},
    {"history", "[--html FILE] [--force] RECORD...",
     "a device's results over time, its drift and when\nit would reach the limit; --html FILE: as a page;\n"
     "--asset ID [--store ADDRESS]: the asset's records\nfrom the store, in place of RECORD...",
     HISTORY_OPTIONS, CountOf(HISTORY_OPTIONS), 0, HISTORY_RECORD_LIMIT, RunHistory, CheckHistoryCommand},
    {"store import", "[--store ADDRESS] RECORD...",
     "file verify's records in the store (each once)", IMPORT_OPTIONS, CountOf(IMPORT_OPTIONS), 1,
     STORE_IMPORT_LIMIT, RunStoreImport, nullptr},
    {"store list", "[--store ADDRESS] [OPTIONS]",
     "the store's records: --asset ID, --serial SERIAL,\n--due-by DAY (of the assets due by then)", LIST_OPTIONS,
     CountOf(LIST_OPTIONS), 0, 0, RunStoreList, nullptr},
    {"due", "[OPTIONS]",
     "every asset's next due date (history's rule), the\noverdue first, with its last verdicts:\n"
     "[--store ADDRESS] [--within DAYS] (those due by\nthen) [--csv|--json]", DUE_OPTIONS, CountOf(DUE_OPTIONS), 0, 0, RunDue, nullptr},
    {"status", "--asset ID --on DAY [--store ADDRESS]",
     "whether the asset was within its calibration on DAY", STATUS_OPTIONS, CountOf(STATUS_OPTIONS), 0, 0,
     RunStatus, CheckStatusCommand},
    {"intervals", "[--model MODEL] [--store ADDRESS]",
     "the intervals of a model's devices in the store:\nNCSL RP-1 methods A3 (pooled) and S2",
     INTERVALS_OPTIONS, CountOf(INTERVALS_OPTIONS), 0, 0, RunIntervals, nullptr},
};

// Computed from the array, so adding or removing a row needs no other change here.
const int32_t VERB_COUNT = (int32_t)(sizeof VERBS / sizeof VERBS[0]);
