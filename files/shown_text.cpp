#include "files/shown_text.h"

#include <stdint.h>
#include <string.h>

#include "files/text_characters.h"

namespace {

enum { PIECE_SIZE = 8 };

const char DIGITS[] = "0123456789abcdef";

// The shown form of the character (or the byte that starts no character)
// at text[0] into piece; its length. *taken: the bytes it stands for.
size_t ShowPiece(const char *text, size_t length, char piece[PIECE_SIZE], size_t *taken) {
    uint32_t code = 0;
    size_t size = Utf8Character(text, length, &code);
    if (size == 0) {
        // Not UTF-8: a terminal of another encoding may take the byte for a control.
        unsigned char byte = static_cast<unsigned char>(text[0]);
        *taken = 1;
        memcpy(piece, "\\x", 2);
        piece[2] = DIGITS[byte >> 4];
        piece[3] = DIGITS[byte & 0xF];
        return 4;
    }
    *taken = size;
    if (code == '\n' || code == '\t' || code == '\r') {
        piece[0] = '\\';
        piece[1] = code == '\n' ? 'n' : code == '\t' ? 't' : 'r';
        return 2;
    }
    if (code < 0x20 || code == 0x7F) {
        memcpy(piece, "\\x", 2);
        piece[2] = DIGITS[code >> 4];
        piece[3] = DIGITS[code & 0xF];
        return 4;
    }
    if (IsControlCharacter(code)) {  // C1, a bidirectional control, a line separator
        memcpy(piece, "\\u", 2);
        for (int k = 0; k < 4; k++)
            piece[2 + k] = DIGITS[(code >> (12 - 4 * k)) & 0xF];
        return 6;
    }
    memcpy(piece, text, size);
    return size;
}

}  // namespace

size_t ShowText(const char *text, size_t length, size_t room, char *shown) {
    if (room < SHOWN_TEXT_LEAST_ROOM)
        room = SHOWN_TEXT_LEAST_ROOM;
    char piece[PIECE_SIZE];
    size_t taken = 0;
    size_t total = 0;
    for (size_t i = 0; i < length; i += taken)
        total += ShowPiece(text + i, length - i, piece, &taken);
    // Whole pieces shown, those ending by head and those starting from
    // tail on: an escape or a character is never cut in two.
    size_t head = total;
    size_t tail = total;
    const char *const CUT = "...";
    if (total > room) {
        size_t kept = room - strlen(CUT);
        head = kept / 2;
        tail = total - (kept - head);
    }
    size_t at = 0;
    size_t written = 0;
    bool cut = false;
    for (size_t i = 0; i < length; i += taken) {
        size_t pieceLength = ShowPiece(text + i, length - i, piece, &taken);
        if (at + pieceLength <= head || at >= tail) {
            if (at >= tail && head < tail && !cut) {
                memcpy(shown + written, CUT, strlen(CUT));
                written += strlen(CUT);
                cut = true;
            }
            memcpy(shown + written, piece, pieceLength);
            written += pieceLength;
        }
        at += pieceLength;
    }
    if (head < tail && !cut) {  // no piece lies wholly in the tail's room
        memcpy(shown + written, CUT, strlen(CUT));
        written += strlen(CUT);
    }
    shown[written] = '\0';
    return written;
}
