#include "vantrel-device/basics/number_text.h"

#include <charconv>
#include <string.h>

#include "vantrel-device/basics/exact_math.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// "inf", "infinity" or "nan" in any case, with an optional sign: what a
// printf or a hand would write for a number that is not finite.
bool IsNonFiniteWord(const char *text, size_t length) {
    size_t start = (length > 0 && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    const char *const words[] = {"inf", "infinity", "nan"};
    for (const char *word : words) {
        size_t wordLength = strlen(word);
        if (length - start != wordLength)
            continue;
        bool same = true;
        for (size_t i = 0; i < wordLength; i++)
            same = same && Lower(text[start + i]) == word[i];
        if (same)
            return true;
    }
    return false;
}

}  // namespace

const NumberGrammar EXACT_NUMBER_GRAMMAR = {false, false, false, true};

void FormatExactNumber(double value, char text[NUMBER_TEXT_SIZE]) {
    // std::to_chars never looks at the locale; general format with 17
    // digits is what %.17g gives in the C locale.
    std::to_chars_result result = std::to_chars(text, text + NUMBER_TEXT_SIZE - 1, value, std::chars_format::general, 17);
    *result.ptr = '\0';
}

int ParseExactNumber(const char *text, size_t length, double *value) {
    if (IsNonFiniteWord(text, length))
        return NUMBER_NOT_FINITE;
    int result = ScanNumber(text, length, &EXACT_NUMBER_GRAMMAR, value, nullptr);
    if (result == NUMBER_SCAN_OK)
        return NUMBER_OK;
    return result == NUMBER_SCAN_TOO_LARGE ? NUMBER_NOT_FINITE : NUMBER_MALFORMED;
}

int32_t SignificantDecimals(double value, int32_t digits) {
    if (!(value > 0.0) || !(value < 1e300))
        return 0;
    // The smallest n that brings value to digits digits before the point.
    double least = ScaleByPowerOfTen(1.0, digits - 1);
    int32_t decimals = 0;
    while (decimals < 12 && ScaleByPowerOfTen(value, decimals) < least * (1.0 - 1e-12))
        decimals++;
    // 0.0996 rounds to 0.100 at three decimals: one decimal fewer keeps two digits.
    if (decimals > 0 && ScaleByPowerOfTen(value, decimals) >= 10.0 * least - 0.5 * (1.0 + 1e-12))
        decimals--;
    return decimals;
}
