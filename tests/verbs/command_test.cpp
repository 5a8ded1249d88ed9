// The command line: verbs, their options and files, as the table of verbs
// takes them.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/morvaneio.h"
#include "vantrel-device/verbs/device_command.h"

namespace {

// Feeds literal command lines to ParseDeviceCommand and checks the status it returns, the fields
// it fills in and the problem text it writes. The tests are tables of rows: a loop puts the
// program's name in front of a row's words, parses them into a new DeviceCommand and compares the
// result with the row. Status 0 means the fields may be read; after -1 the checks turn to the
// problem text or stop at the status. The later tests cover verify's and certificate's options,
// which texts are accepted, and how a refused value is quoted back.
struct CommandCase {
    std::vector<const char *> arguments;  // after the program's name
    // The parser's return value: 0 for a line it takes, -1 for a usage error. With -1 the columns
    // after this one are not compared.
    int expected;
    const char *verb;  // "" for --help
    // CONN_USB unless the line gives --ethernet, so an accepted row without that option also
    // checks the default.
    int32_t connection;
    bool force;
    bool yes;
    const char *file;  // "" for none
    // The default lets rows without --option leave this column off; such an accepted row then
    // demands an empty list.
    std::vector<int32_t> restoreOptions = {};
};

// The arguments after the program's name, parsed.
int Parse(const std::vector<const char *> &arguments, DeviceCommand *command, char problem[PROBLEM_TEXT_SIZE]) {
    // The parser gets the program's name as argv[0], as main would. A row with no words thus
    // arrives as a count of 1, not 0.
    std::vector<const char *> argv = {"vantrel-device"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // No null pointer follows the last argument, so the count alone marks the end. The vector is
    // gone after the return: what command keeps may point at the caller's strings, but not into
    // this array.
    return ParseDeviceCommand((int)argv.size(), argv.data(), command, problem);
}

// The arguments as a failure names them: ' 'restore' 'f''.
std::string Shown(const std::vector<const char *> &arguments) {
    // Each argument gets a space before it and quotes around it, so an empty argument still shows
    // as '' and a row without arguments gives an empty string.
    std::string shown;
    for (const char *argument : arguments)
        shown += std::string(" '") + argument + "'";
    return shown;
}

TEST(DeviceCommand, ParsesVerbsOptionsAndFiles) {
    // Columns are matched to the fields by position. Option numbers run from 1 to 10, with 0 and
    // 11 as the refused neighbours. In the longest row an eleventh --option repeats 1: it is
    // accepted and the list stays at ten entries, so repeats must be dropped before they count
    // against the room for options.
    const CommandCase cases[] = {
        {{"--help"}, 0, "help", CONN_USB, false, false, ""},
        {{"--version"}, 0, "version", CONN_USB, false, false, ""},
        {{"check"}, 0, "check", CONN_USB, false, false, ""},
        {{"show"}, 0, "show", CONN_USB, false, false, ""},
        {{"show", "saved.txt"}, 0, "show", CONN_USB, false, false, "saved.txt"},
        {{"save", "saved.txt"}, 0, "save", CONN_USB, false, false, "saved.txt"},
        {{"save", "--force", "saved.txt"}, 0, "save", CONN_USB, true, false, "saved.txt"},
        {{"compare", "saved.txt"}, 0, "compare", CONN_USB, false, false, "saved.txt"},
        {{"restore", "saved.txt"}, 0, "restore", CONN_USB, false, false, "saved.txt"},
        {{"restore", "--yes", "saved.txt"}, 0, "restore", CONN_USB, false, true, "saved.txt"},
        {{"--ethernet", "192.168.100.200", "check"}, 0, "check", CONN_ETHERNET, false, false, ""},
        // restore's options in any order before FILE; --option repeatable,
        // a number given again kept once.
        {{"restore", "--option", "3", "f"}, 0, "restore", CONN_USB, false, false, "f", {3}},
        {{"restore", "--yes", "--option", "1", "--option", "10", "f"}, 0, "restore", CONN_USB, false, true, "f", {1, 10}},
        {{"restore", "--option", "4", "--yes", "--option", "2", "f"}, 0, "restore", CONN_USB, false, true, "f", {4, 2}},
        {{"restore", "--option", "3", "--option", "3", "f"}, 0, "restore", CONN_USB, false, false, "f", {3}},
        {{"restore", "--option", "1", "--option", "2", "--option", "3", "--option", "4", "--option", "5", "--option",
          "6", "--option", "7", "--option", "8", "--option", "9", "--option", "10", "--option", "1", "f"},
         0, "restore", CONN_USB, false, false, "f", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {{}, -1, "help", 0, false, false, ""},
        {{"--help", "check"}, -1, "help", 0, false, false, ""},
        {{"--version", "check"}, -1, "help", 0, false, false, ""},
        {{"check", "--version"}, -1, "help", 0, false, false, ""},
        {{"chek"}, -1, "help", 0, false, false, ""},
        {{"check", "extra"}, -1, "help", 0, false, false, ""},
        {{"show", "a", "b"}, -1, "help", 0, false, false, ""},
        {{"save"}, -1, "help", 0, false, false, ""},
        {{"save", "--force"}, -1, "help", 0, false, false, ""},
        {{"save", "--yes", "f"}, -1, "help", 0, false, false, ""},
        {{"save", "f", "--force"}, -1, "help", 0, false, false, ""},
        {{"restore", "--force", "f"}, -1, "help", 0, false, false, ""},
        {{"compare"}, -1, "help", 0, false, false, ""},
        {{"compare", ""}, -1, "help", 0, false, false, ""},
        {{"--ethernet"}, -1, "help", 0, false, false, ""},
        {{"--ethernet", "check"}, -1, "help", 0, false, false, ""},
        {{"--ethernet", "1234567890123456", "check"}, -1, "help", 0, false, false, ""},
        {{"--ethernet", "10.0.0.1 x", "check"}, -1, "help", 0, false, false, ""},
        // The record keeps the address: no control character, as in every free text.
        {{"--ethernet", "10.0.0.1\x1b", "check"}, -1, "help", 0, false, false, ""},
        {{"--ethernet", "10.0.0.\xe2\x80\xae" "1", "check"}, -1, "help", 0, false, false, ""},
        {{"--ethernet", "10.0.0.\xc2\x85", "check"}, -1, "help", 0, false, false, ""},
        {{"--ethernet", "10.0.0.\xff", "check"}, -1, "help", 0, false, false, ""},
        {{"check", "--ethernet", "10.0.0.1"}, -1, "help", 0, false, false, ""},
        {{"restore", "--option", "0", "f"}, -1, "help", 0, false, false, ""},
        {{"restore", "--option", "11", "f"}, -1, "help", 0, false, false, ""},
        {{"restore", "--option", "12", "f"}, -1, "help", 0, false, false, ""},
        {{"restore", "--option", "-3", "f"}, -1, "help", 0, false, false, ""},
        {{"restore", "--option", "+3", "f"}, -1, "help", 0, false, false, ""},
        {{"restore", "--option", "3x", "f"}, -1, "help", 0, false, false, ""},
        {{"restore", "--option", "", "f"}, -1, "help", 0, false, false, ""},
        {{"restore", "--option", "99999999999", "f"}, -1, "help", 0, false, false, ""},
        {{"restore", "--option", "f"}, -1, "help", 0, false, false, ""},  // f taken as N
        {{"restore", "f", "--option", "3"}, -1, "help", 0, false, false, ""},
        {{"restore", "--option"}, -1, "help", 0, false, false, ""},
        {{"restore", "--yes", "--yes", "f"}, -1, "help", 0, false, false, ""},
        {{"save", "--option", "3", "f"}, -1, "help", 0, false, false, ""},
    };
    for (const CommandCase &c : cases) {
        std::string shown = Shown(c.arguments);
        // New for each row, so that no flag, file or option list from the row before can make a
        // check pass.
        DeviceCommand command;
        // Starts empty, so a non-empty text after a refusal must have come from this parse.
        char problem[PROBLEM_TEXT_SIZE] = "";
        int parsed = Parse(c.arguments, &command, problem);
        // ASSERT, not EXPECT: the checks below follow command.verb and read the option array,
        // which only a successful parse is expected to have filled in. A mismatch therefore ends
        // the whole test at this row.
        ASSERT_EQ(parsed, c.expected) << shown << ": " << problem;
        if (parsed != 0) {
            EXPECT_NE(problem[0], '\0') << shown;
            continue;
        }
        // verb is followed only when neither help nor version is set, so the --help and --version
        // rows do not depend on it pointing anywhere.
        EXPECT_STREQ(command.help ? "help" : command.version ? "version" : command.verb->name, c.verb) << shown;
        EXPECT_EQ(command.connection, c.connection) << shown;
        EXPECT_EQ(command.force, c.force) << shown;
        EXPECT_EQ(command.yes, c.yes) << shown;
        // EXPECT_STREQ tells a null pointer from an empty string, so a missing file is turned into
        // "" to match the table.
        EXPECT_STREQ(command.file != nullptr ? command.file : "", c.file) << shown;
        // Only the first restoreOptionCount entries are copied; a count of 0 gives an empty
        // vector. The comparison includes order: 4 then 2 must stay {4, 2}, not be sorted.
        std::vector<int32_t> options(command.restoreOptions, command.restoreOptions + command.restoreOptionCount);
        EXPECT_EQ(options, c.restoreOptions) << shown;
    }
}

// restore --option N: each option once, in the order given, with --yes
// before or between them.
TEST(DeviceCommand, TakesRestoreOptions) {
    // Narrower than CommandCase: options and yes are compared only for rows expected to return 0.
    struct OptionCase {
        std::vector<const char *> arguments;
        int expected;
        std::vector<int32_t> options;
        bool yes;
    };
    // 8, --yes, 8 leaves {8}: the repeat is dropped even with another option in between. The
    // twenty nines exceed the largest unsigned 64-bit number, about 1.8e19, so the range check has
    // to hold for digits that no built-in integer of that width can take. With --option 3 and
    // nothing after it the number is fine, but FILE is missing.
    const OptionCase cases[] = {
        {{"restore", "f"}, 0, {}, false},
        {{"restore", "--option", "3", "f"}, 0, {3}, false},
        {{"restore", "--yes", "--option", "10", "--option", "1", "f"}, 0, {10, 1}, true},
        {{"restore", "--option", "8", "--yes", "--option", "8", "f"}, 0, {8}, true},
        {{"restore", "--option", "0", "f"}, -1, {}, false},
        {{"restore", "--option", "11", "f"}, -1, {}, false},
        {{"restore", "--option", "3x", "f"}, -1, {}, false},
        {{"restore", "--option", "", "f"}, -1, {}, false},
        {{"restore", "--option", "99999999999999999999", "f"}, -1, {}, false},
        {{"restore", "--option"}, -1, {}, false},
        {{"restore", "--option", "3"}, -1, {}, false},
        {{"save", "--option", "3", "f"}, -1, {}, false},
    };
    for (const OptionCase &c : cases) {
        std::string shown = Shown(c.arguments);
        DeviceCommand command;
        char problem[PROBLEM_TEXT_SIZE] = "";
        int parsed = Parse(c.arguments, &command, problem);
        ASSERT_EQ(parsed, c.expected) << shown << ": " << problem;
        if (parsed != 0)
            continue;
        EXPECT_EQ(std::vector<int32_t>(command.restoreOptions, command.restoreOptions + command.restoreOptionCount),
                  c.options)
            << shown;
        EXPECT_EQ(command.yes, c.yes) << shown;
        // Every accepted row names the file f, so it needs no column. This also shows that the
        // last option's number was not mistaken for the file.
        EXPECT_STREQ(command.file, "f") << shown;
    }
}

TEST(DeviceCommand, KeepsAFifteenCharacterAddress) {
    // Four groups of three digits and three dots make 15 characters, the longest dotted IPv4
    // address. Comparing the whole text catches a buffer one short that drops the last digit; the
    // table above refuses 16 characters.
    const char *argv[] = {"vantrel-device", "--ethernet", "123.123.123.123", "show"};
    DeviceCommand command;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(ParseDeviceCommand(4, argv, &command, problem), 0) << problem;
    EXPECT_STREQ(command.address, "123.123.123.123");
}

TEST(VerifyCommand, TakesItsOptionsInAnyOrder) {
    // Fifteen entries with the program's name, the count passed below, and the two must change
    // together. The flag at the end would go unread with a smaller count, which the allowOverdue
    // check would show.
    const char *argv[] = {"vantrel-device", "verify",     "--decision", "simple",  "--record",   "r.json",
                          "--as-left",      "--asset",    "A-1",        "--by",    "J. Doe",     "--force",
                          "--standards",    "bench.txt",  "--allow-overdue"};
    DeviceCommand command;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(ParseDeviceCommand(15, argv, &command, problem), 0) << problem;
    EXPECT_STREQ(command.verb->name, "verify");
    EXPECT_EQ(command.verify.rule, DECISION_SIMPLE);
    EXPECT_EQ(command.verify.kind, RECORD_AS_LEFT);
    EXPECT_STREQ(command.verify.record, "r.json");
    EXPECT_STREQ(command.verify.asset, "A-1");
    EXPECT_STREQ(command.verify.technician, "J. Doe");
    EXPECT_STREQ(command.verify.standards, "bench.txt");
    EXPECT_TRUE(command.verify.allowOverdue);
    // --force lands in the command itself, the same field that save uses, while verify's own
    // options are in command.verify.
    EXPECT_TRUE(command.force);

    // In turn: an unknown decision rule, two record kinds at once, an option without its value, a
    // stray word, an option given twice, and again a missing value.
    const std::vector<std::vector<const char *>> refused = {
        {"verify", "--decision", "strict"},  {"verify", "--as-found", "--as-left"},
        {"verify", "--record"},              {"verify", "extra"},
        {"verify", "--by", "a", "--by", "b"}, {"verify", "--decision"},
    };
    for (const auto &words : refused) {
        std::vector<const char *> line = {"vantrel-device"};
        line.insert(line.end(), words.begin(), words.end());
        // command and problem still hold what earlier parses left, so only the status is checked.
        // The last words all differ, which is enough to tell the rows apart in a failure.
        EXPECT_EQ(ParseDeviceCommand((int)line.size(), line.data(), &command, problem), -1) << words.back();
    }
}

// Every text option follows the one free-text rule: a C1 control, a
// bidirectional control or a line separator is refused as a tab is, and
// the usage error names the option.
TEST(VerbOptions, TextsFollowTheFreeTextRule) {
    // Each row ends with the option under test, so the text appended below becomes its value. The
    // certificate rows give --as-left and --out first because an accepted text must leave a line
    // that parses to 0.
    const std::vector<std::vector<const char *>> commands = {
        {"verify", "--asset"},       {"verify", "--by"},
        {"verify", "--serial"},      {"verify", "--condition"},
        {"certificate", "--as-left", "l.json", "--out", "c.html", "--number"},
        {"certificate", "--as-left", "l.json", "--out", "c.html", "--customer"},
        {"certificate", "--as-left", "l.json", "--out", "c.html", "--serial"},
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: \xae
    // directly before 3811 would be read as one oversized escape. The accepted Arabic letter D8 A7
    // and the refused D8 9C share their first byte, so the rule must judge whole characters, not
    // lead bytes.
    const struct {
        const char *text;
        bool taken;
    } texts[] = {
        {"C-2026-1183", true},
        {"M\xc3\xbcller \xd8\xa7\xd9\x84", true},
        {"C-\xe2\x80\xae" "3811-6202", false},  // U+202E: shows as C-2026-1183
        {"C-\xe2\x81\xa7" "x", false},           // U+2067, right-to-left isolate
        {"a\xe2\x80\x8e", false},                // U+200E
        {"a\xd8\x9c", false},                     // U+061C
        {"a\xc2\x9b" "2J", false},                // U+009B, CSI
        {"a\xc2\x85" "b", false},                 // U+0085, NEL
        {"a\xe2\x80\xa8" "b", false},            // U+2028
        {"a\tb", false},
    };
    for (const auto &words : commands) {
        for (const auto &t : texts) {
            std::vector<const char *> line = {"vantrel-device"};
            line.insert(line.end(), words.begin(), words.end());
            line.push_back(t.text);
            SCOPED_TRACE(std::string(words.back()) + " " + t.text);
            DeviceCommand command;
            char problem[PROBLEM_TEXT_SIZE] = "";
            // EXPECT is enough here: no field of command is read afterwards, so the remaining
            // pairs of option and text still run.
            EXPECT_EQ(ParseDeviceCommand((int)line.size(), line.data(), &command, problem), t.taken ? 0 : -1)
                << problem;
            if (!t.taken)
                EXPECT_NE(strstr(problem, words.back()), nullptr) << problem;
        }
    }
}

// A usage error quotes what was typed escaped, as every message shows a
// user's text: no control reaches the terminal, nothing reorders the line.
TEST(VerbOptions, UsageErrorsQuoteTheValueEscaped) {
    const struct {
        std::vector<const char *> words;
        const char *problem;
    } cases[] = {
        {{"ch\neck"}, "unknown verb 'ch\\neck'"},
        {{"show", "-\x1b[2J"}, "unknown option '-\\x1b[2J'"},
        {{"--ethernet", "10.0.0.1\r", "check"}, "the IP address '10.0.0.1\\r' is not"},
        {{"restore", "--option", "3\xc2\x9b", "f"}, "not '3\\u009b'"},
        {{"verify", "--received", "2026-03-01\n"}, "not '2026-03-01\\n'"},
        {{"verify", "--decision", "guarded\xe2\x80\xae"}, "not 'guarded\\u202e'"},
        {{"certificate", "--as-left", "l", "--out", "c", "--authorised-on", "\xe2\x81\xa6x"}, "not '\\u2066x'"},
        {{"certificate", "--as-left", "l", "--out", "c", "--interval", "12\x07"}, "not '12\\x07'"},
        {{"certificate", "--as-left", "l", "--out", "c", "--paper", "A4\xc2\x85"}, "not 'A4\\u0085'"},
    };
    for (const auto &c : cases) {
        std::vector<const char *> line = {"vantrel-device"};
        line.insert(line.end(), c.words.begin(), c.words.end());
        DeviceCommand command;
        char problem[PROBLEM_TEXT_SIZE] = "";
        // A mismatch is labelled with the expected fragment rather than the typed words, which
        // hold raw control characters.
        EXPECT_EQ(ParseDeviceCommand((int)line.size(), line.data(), &command, problem), -1) << c.problem;
        EXPECT_NE(strstr(problem, c.problem), nullptr) << problem;
    }
}

}  // namespace
