/*
 * Decodes UTF-8 one character at a time and picks out the code points that are acted on rather
 * than shown. A caller walks a text by the length Utf8Character returns, choosing its own step
 * when that is 0, and hands the code to IsControlCharacter.
 */
#include "files/text_characters.h"

#include <string.h>

size_t Utf8Character(const char *text, size_t length, uint32_t *code) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    unsigned char lead = bytes[0];
    size_t more = 0;
    uint32_t value = lead;
    if (lead < 0x80) {
        *code = value;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        value = lead & 0x07u;
    } else {
        return 0;  // a continuation byte, or a lead of an overlong form or beyond U+10FFFF
    }
    // The character needs more + 1 bytes, so one that the text cuts short fails here, before a
    // byte past the end is read.
    if (more >= length)
        return 0;
    for (size_t k = 1; k <= more; k++) {
        if ((bytes[k] & 0xC0) != 0x80)
            return 0;
        // Six bits come from each continuation byte: E2 80 AE gives 0x02, then 0x80, then 0x202E.
        value = (value << 6) | (bytes[k] & 0x3Fu);
    }
    // Overlong three- and four-byte forms, surrogates, past U+10FFFF.
    if ((more == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
        (more == 3 && (value < 0x10000 || value > 0x10FFFF)))
        return 0;
    *code = value;
    return more + 1;
}

bool IsControlCharacter(uint32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
           code == 0x2028 || code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

size_t ByteOrderMarkLength(const char *text, size_t length) {
    return length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}
