#include "simulator/sim_text.h"

#include <charconv>
#include <cmath>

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

// Appended piece by piece: prepending the quote to a temporary string makes
// GCC 12 at -O2 report an overlap inside the standard library's copy
// (-Wrestrict) that cannot happen, since the quote is a literal.
std::string Quoted(std::string_view text, size_t room) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string shown;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown.append("\\n");
        } else if (c == '\t') {
            shown.append("\\t");
        } else if (c == '\r') {
            shown.append("\\r");
        } else if (byte < 0x20 || byte == 0x7F) {
            shown.append("\\x");
            shown.push_back(DIGITS[byte >> 4]);
            shown.push_back(DIGITS[byte & 0xF]);
        } else {
            shown.push_back(c);
        }
    }
    const std::string_view cut = "...";
    const size_t least = 2 + cut.size() + 2;  // quotes, the cut and a character of each end
    if (room < least)
        room = least;
    std::string quoted = "'";
    if (shown.size() + 2 <= room) {
        quoted.append(shown);
    } else {
        size_t kept = room - 2 - cut.size();
        size_t head = kept / 2;
        size_t tail = kept - head;
        quoted.append(shown, 0, head);
        quoted.append(cut);
        quoted.append(shown, shown.size() - tail, tail);
    }
    quoted.append("'");
    return quoted;
}

}  // namespace vsim
