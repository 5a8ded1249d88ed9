#include "vantrel-device/basics/free_text.h"

namespace {

// Well-formed UTF-8: no stray or cut-short sequence, no overlong form, no
// surrogate, nothing past U+10FFFF.
bool IsUtf8(const unsigned char *text, size_t length) {
    size_t i = 0;
    while (i < length) {
        unsigned char c = text[i];
        size_t more = 9;
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        if (more == 9 || more >= length - i)  // not a lead byte, or cut short
            return false;
        for (size_t k = 1; k <= more; k++) {
            if ((text[i + k] & 0xC0) != 0x80)
                return false;
        }
        if (more == 2 && ((c == 0xE0 && text[i + 1] < 0xA0) || (c == 0xED && text[i + 1] >= 0xA0)))
            return false;
        if (more == 3 && ((c == 0xF0 && text[i + 1] < 0x90) || (c == 0xF4 && text[i + 1] >= 0x90)))
            return false;
        i += more + 1;
    }
    return true;
}

}  // namespace

size_t CharacterCount(const char *text, size_t length) {
    size_t count = 0;
    for (size_t i = 0; i < length; i++)
        count += ((unsigned char)text[i] & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// C0 (U+0000 to U+001F), DEL and C1 (U+0080 to U+009F, in UTF-8 0xC2 0x80
// to 0xC2 0x9F): a terminal may act on any of them.
bool HoldsControlCharacter(const char *text, size_t length) {
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x20 || c == 0x7F)
            return true;
        if (c == 0xC2 && i + 1 < length && (unsigned char)text[i + 1] >= 0x80 && (unsigned char)text[i + 1] <= 0x9F)
            return true;
    }
    return false;
}

bool IsFreeText(const char *text, size_t length) {
    if (length == 0 || length >= FREE_TEXT_SIZE || !IsUtf8((const unsigned char *)text, length))
        return false;
    if (HoldsControlCharacter(text, length))
        return false;
    return CharacterCount(text, length) <= FREE_TEXT_CHARACTERS;
}
