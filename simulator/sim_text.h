// Numbers to and from text without the C locale or the platform's printf,
// so that traces, state files and the tool print the same bytes everywhere.
#ifndef SIMULATOR_SIM_TEXT_H
#define SIMULATOR_SIM_TEXT_H

#include <stdint.h>

#include <string>
#include <string_view>

namespace vsim {

// As printf "%.17g" prints it; not-a-number and infinities as nan, inf, -inf.
std::string FormatG17(double value);
// As printf "%.Nf" prints it, with the same names for non-finite values.
std::string FormatFixed(double value, int decimals);

// Each accepts the whole text or nothing: no blanks, no trailing characters.
bool ParseDouble(std::string_view text, double *value);
bool ParseInt32(std::string_view text, int32_t *value);
bool ParseUint64(std::string_view text, uint64_t *value);

// The longest quoted text a message holds unless it says otherwise; keeps
// every message well inside the driver's 256-byte error text.
const size_t QUOTED_MAX = 120;

// text in single quotes, at most room characters with the quotes: a longer
// text loses its middle to "...", so that both ends of a path show. Control
// characters are shown escaped (\n, \t, \r, \xHH), so that a message
// stays on its one line (files/shown_text.h).
std::string Quoted(std::string_view text, size_t room = QUOTED_MAX);

}  // namespace vsim

#endif
