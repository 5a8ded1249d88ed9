#include "vantrel-device/basics/free_text.h"

#include <stdint.h>

#include "files/text_characters.h"

namespace {

// Well-formed UTF-8: no stray or cut-short sequence, no overlong form, no
// surrogate, nothing past U+10FFFF.
bool IsUtf8(const char *text, size_t length) {
    uint32_t code = 0;
    for (size_t i = 0, size = 0; i < length; i += size) {
        size = Utf8Character(text + i, length - i, &code);
        if (size == 0)
            return false;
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

// A byte that starts no character is passed over: IsFreeText refuses it as not UTF-8.
bool HoldsControlCharacter(const char *text, size_t length) {
    uint32_t code = 0;
    for (size_t i = 0, size = 0; i < length; i += size) {
        size = Utf8Character(text + i, length - i, &code);
        if (size == 0)
            size = 1;
        else if (IsControlCharacter(code))
            return true;
    }
    return false;
}

bool IsFreeText(const char *text, size_t length) {
    if (length == 0 || length >= FREE_TEXT_SIZE || !IsUtf8(text, length))
        return false;
    if (HoldsControlCharacter(text, length))
        return false;
    return CharacterCount(text, length) <= FREE_TEXT_CHARACTERS;
}
