#include "vantrel-device/basics/number_text.h"

#include <charconv>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/exact_math.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

void FormatShortestNumber(double value, int32_t shift, char text[NUMBER_TEXT_SIZE]) {
    // The shortest digits that read back, as "-d.ddde-05".
    char scientific[NUMBER_TEXT_SIZE];
    std::to_chars_result result =
        std::to_chars(scientific, scientific + NUMBER_TEXT_SIZE - 1, value, std::chars_format::scientific);
    *result.ptr = '\0';
    const char *exponentAt = strchr(scientific, 'e');
    if (exponentAt == nullptr) {  // inf, nan
        memcpy(text, scientific, (size_t)(result.ptr - scientific) + 1);
        return;
    }
    const char *at = scientific;
    size_t n = 0;
    if (*at == '-')
        text[n++] = *at++;
    char digits[NUMBER_TEXT_SIZE];
    int32_t count = 0;
    for (; at < exponentAt; at++) {
        if (IsDigit(*at))
            digits[count++] = *at;
    }
    int32_t exponent = 0;
    bool negative = exponentAt[1] == '-';
    for (at = exponentAt + 2; IsDigit(*at); at++)
        exponent = exponent * 10 + (*at - '0');
    exponent = (negative ? -exponent : exponent) + (value != 0.0 ? shift : 0);
    if (exponent < -7 || exponent > 16) {
        text[n++] = digits[0];
        if (count > 1)
            text[n++] = '.';
        for (int32_t i = 1; i < count; i++)
            text[n++] = digits[i];
        snprintf(text + n, NUMBER_TEXT_SIZE - n, "e%d", (int)exponent);
        return;
    }
    if (exponent < 0) {
        text[n++] = '0';
        text[n++] = '.';
        for (int32_t i = 0; i < -exponent - 1; i++)
            text[n++] = '0';
        for (int32_t i = 0; i < count; i++)
            text[n++] = digits[i];
    } else {
        // exponent + 1 digits before the point, zeros where the digits end.
        for (int32_t i = 0; i <= exponent; i++)
            text[n++] = i < count ? digits[i] : '0';
        if (count > exponent + 1)
            text[n++] = '.';
        for (int32_t i = exponent + 1; i < count; i++)
            text[n++] = digits[i];
    }
    text[n] = '\0';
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
