/*
 * Turns bytes into padded base64 and appends it to a report, three bytes in and four characters
 * out. The text is gathered in a small stack buffer and handed on whenever that fills or the input
 * ends.
 */
#include "vantrel-device/reports/base64_text.h"

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, 0 give 0.
size_t Base64Length(size_t length) { return (length + 2) / 3 * 4; }

void ReportBase64(ReportText *out, const char *data, size_t length) {
    // A few kilobytes at a time: a page is megabytes.
    char piece[4096 + 1];
    size_t n = 0;
    for (size_t at = 0; at < length; at += 3) {
        unsigned a = (unsigned char)data[at];
        unsigned b = at + 1 < length ? (unsigned char)data[at + 1] : 0;
        unsigned c = at + 2 < length ? (unsigned char)data[at + 2] : 0;
        unsigned group = a << 16 | b << 8 | c;
        piece[n++] = ALPHABET[group >> 18 & 63];
        piece[n++] = ALPHABET[group >> 12 & 63];
        piece[n++] = at + 1 < length ? ALPHABET[group >> 6 & 63] : '=';
        piece[n++] = at + 2 < length ? ALPHABET[group & 63] : '=';
        // 4096 is a multiple of 4, so n meets the limit exactly, after 3072 bytes.
        if (n == sizeof piece - 1 || at + 3 >= length) {
            piece[n] = '\0';
            ReportPrint(out, "%s", piece);
            n = 0;
        }
    }
}
