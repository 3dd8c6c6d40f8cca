/*
 * Turns UTF-8 word-list text into a WordPool. LoadWordList walks the bytes, collects each line as
 * decoded code points and files it under its length when the line ends. DecodeUtf8 moves the
 * shared byte index past one whole sequence, so the loop always stands on the start of a
 * character. Malformed input throws, and no partial pool is returned.
 */
#include "puzzle/WordList.h"

#include <string>

#include "base/Exceptions.h"

namespace {

// Decodes one UTF-8 sequence at `i`; throws on malformed input.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int extra;
    char32_t cp;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07;
    } else {
        throw base::FormatException("Word list is not valid UTF-8 at byte " + std::to_string(i));
    }
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80)
            throw base::FormatException("Word list is not valid UTF-8 at byte " + std::to_string(i));
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by the number of continuation bytes, this rejects overlong forms: C0 80 decodes to 0
    // with extra = 1, which is below 0x80. Surrogates and values past 0x10FFFF fail too.
    static constexpr char32_t Smallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < Smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        throw base::FormatException("Word list is not valid UTF-8 at byte " + std::to_string(i));
    i += extra + 1;
    return cp;
}

bool IsWhiteSpace(char32_t c) {
    return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

WordPool LoadWordList(std::string_view text) {
    WordPool pool;
    std::u32string line;
    bool blank = true;
    auto finishLine = [&] {
        // Testing blank before the lookup matters, because operator[] would create an empty set
        // for that length.
        if (!blank) pool[static_cast<int>(line.size())].Add(line);
        line.clear();
        blank = true;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        // Comparing raw bytes works since every byte of a multi-byte sequence is 0x80 or above.
        if (text[i] == '\n') {
            finishLine();
            ++i;
        } else if (text[i] == '\r') {
            finishLine();
            ++i;
            if (i < text.size() && text[i] == '\n') ++i;
        } else {
            char32_t c = DecodeUtf8(text, i);
            if (!IsWhiteSpace(c)) blank = false;
            line.push_back(c);
        }
    }
    // Stores a last line that has no line ending; after a final newline the line is blank and
    // nothing is added.
    finishLine();
    return pool;
}
