#include "files/shown_text.h"

#include <string.h>

namespace {

// The shown form of one byte in piece; its length.
size_t ShowByte(unsigned char byte, char piece[4]) {
    static const char DIGITS[] = "0123456789abcdef";
    if (byte == '\n' || byte == '\t' || byte == '\r') {
        piece[0] = '\\';
        piece[1] = byte == '\n' ? 'n' : byte == '\t' ? 't' : 'r';
        return 2;
    }
    if (byte < 0x20 || byte == 0x7F) {
        piece[0] = '\\';
        piece[1] = 'x';
        piece[2] = DIGITS[byte >> 4];
        piece[3] = DIGITS[byte & 0xF];
        return 4;
    }
    piece[0] = static_cast<char>(byte);
    return 1;
}

}  // namespace

size_t ShowText(const char *text, size_t length, size_t room, char *shown) {
    if (room < SHOWN_TEXT_LEAST_ROOM)
        room = SHOWN_TEXT_LEAST_ROOM;
    char piece[4];
    size_t total = 0;
    for (size_t i = 0; i < length; i++)
        total += ShowByte(static_cast<unsigned char>(text[i]), piece);
    // Shown characters before head and from tail on are kept.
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
    for (size_t i = 0; i < length; i++) {
        size_t pieceLength = ShowByte(static_cast<unsigned char>(text[i]), piece);
        for (size_t j = 0; j < pieceLength; j++, at++) {
            if (at == tail && head < tail) {
                memcpy(shown + written, CUT, strlen(CUT));
                written += strlen(CUT);
            }
            if (at < head || at >= tail)
                shown[written++] = piece[j];
        }
    }
    shown[written] = '\0';
    return written;
}
