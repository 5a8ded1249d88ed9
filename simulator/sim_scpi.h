// SCPI's syntax as a bench instrument reads a program line: commands
// between ';', a header in its short or long form in any case, parameters
// between ',' that are decimal numbers or the keywords MIN, MAX and DEF.
// It knows no command: the simulated meter (sim_meter.cpp) does.
#ifndef SIMULATOR_SIM_SCPI_H
#define SIMULATOR_SIM_SCPI_H

#include <string>
#include <string_view>
#include <vector>

namespace vsim {

bool IsScpiBlank(char c);  // a space or a tab
std::string_view TrimBlanks(std::string_view text);
// The parts between separators: "a;;b" gives "a", "", "b".
std::vector<std::string_view> SplitScpi(std::string_view text, char separator);
char ScpiUpper(char c);

// A header as read: "*IDN?" is common, "IDN", a query; ":meas:volt?" the
// words MEAS and VOLT, a query.
struct ScpiHeader {
    bool common = false;
    bool query = false;
    std::vector<std::string> words;  // upper case
};

enum class ScpiHeaderKind { Valid, Syntax, Undefined };

// Valid, or Syntax: an empty node, a character no header has.
ScpiHeaderKind ReadScpiHeader(std::string_view text, ScpiHeader *header);

// Whether header is pattern, leaving the query aside: "*IDN", or nodes
// between ':' whose capitals are the short form and whole word the long
// one, a node in brackets optional: "[SENSe]:VOLTage:[DC]:RESolution".
bool ScpiHeaderIs(const ScpiHeader &header, const char *pattern);

enum class ScpiParameter { Number, Minimum, Maximum, Default, OutOfRange, Bad };

// [+-]digits[.digits][E[+-]digits] (OutOfRange when beyond a double), or
// MIN, MAX, DEF in their short and long forms; Bad for anything else.
ScpiParameter ReadScpiParameter(std::string_view text, double *value);

}  // namespace vsim

#endif
