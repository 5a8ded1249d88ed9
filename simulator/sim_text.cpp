/*
 * Converts numbers through std::to_chars and std::from_chars, which ignore the locale, and quotes
 * text for messages. Both formatters go through Format and the three parsers through ParseWhole,
 * which fixes the non-finite names and the all-or-nothing rule in one place each.
 */
#include "simulator/sim_text.h"

#include <charconv>
#include <cmath>

#include "files/shown_text.h"

namespace vsim {

namespace {

bool NonFiniteName(double value, std::string *text) {
    if (std::isnan(value)) {
        *text = "nan";
        return true;
    }
    if (std::isinf(value)) {
        *text = value > 0 ? "inf" : "-inf";
        return true;
    }
    return false;
}

std::string Format(double value, std::chars_format format, int precision) {
    std::string text;
    if (NonFiniteName(value, &text))
        return text;
    // The largest double has 309 digits before the point, so with a sign and the point 400 bytes
    // leave room for 89 decimals.
    char buffer[400];
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return std::string(buffer, result.ptr);
}

template <typename T>
bool ParseWhole(std::string_view text, T *value) {
    if (text.empty())
        return false;
    T parsed{};
    std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars stops at the first character it cannot use: "12x" gives 12 with ptr at the x,
    // hence the check against the end. On failure *value stays as it was.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return false;
    *value = parsed;
    return true;
}

}  // namespace

std::string FormatG17(double value) { return Format(value, std::chars_format::general, 17); }

std::string FormatFixed(double value, int decimals) { return Format(value, std::chars_format::fixed, decimals); }

bool ParseDouble(std::string_view text, double *value) { return ParseWhole(text, value); }

bool ParseInt32(std::string_view text, int32_t *value) { return ParseWhole(text, value); }

bool ParseUint64(std::string_view text, uint64_t *value) { return ParseWhole(text, value); }

std::string Quoted(std::string_view text, size_t room) {
    const size_t quotes = 2;
    const size_t least = SHOWN_TEXT_LEAST_ROOM;
    // The default room of 120 leaves 118 between the quotes; a smaller room never brings this
    // below least.
    size_t inside = room > quotes + least ? room - quotes : least;
    std::string shown(inside + 1, '\0');
    shown.resize(ShowText(text.data(), text.size(), inside, &shown[0]));
    std::string quoted = "'";
    quoted.append(shown);
    quoted.append("'");
    return quoted;
}

}  // namespace vsim
