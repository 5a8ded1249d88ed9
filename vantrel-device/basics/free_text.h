// The one rule for a free text the tool keeps and shows: a name, an asset,
// an identification, a certificate number, an address line. It holds in a
// verification record, a lab file, a standards file and on the command line
// alike: 1 to 200 characters of well-formed UTF-8 without a control
// character (C0, DEL or C1, a bidirectional control or a line separator:
// files/text_characters.h). UTF-8, because technicians, laboratories and
// their towns have names beyond ASCII and the certificate is a UTF-8 page;
// no control character, so that no text can break a line, a record or a
// terminal, nor show on the page or the terminal in another order than it
// has (a right-to-left override turns "1202-OC" into "CO-2021").
#ifndef VANTREL_DEVICE_BASICS_FREE_TEXT_H
#define VANTREL_DEVICE_BASICS_FREE_TEXT_H

#include <stddef.h>

enum {
    FREE_TEXT_CHARACTERS = 200,
    FREE_TEXT_SIZE = 4 * FREE_TEXT_CHARACTERS + 1  // 200 characters of up to 4 bytes, and the terminator
};

bool IsFreeText(const char *text, size_t length);

// Any control character: C0, DEL, C1 (U+0080 to U+009F), a bidirectional
// control or a line or paragraph separator (files/text_characters.h).
bool HoldsControlCharacter(const char *text, size_t length);

// Its characters, as UTF-8 counts them (every byte but a continuation byte).
size_t CharacterCount(const char *text, size_t length);

#endif
