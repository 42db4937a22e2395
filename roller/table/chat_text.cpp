// Chat text taken apart (chat_text.h).
#include "chat_text.h"

#include <array>
#include <utility>

namespace roller::table {

// The first byte fixes the length, the first payload bits and the least code allowed at that
// length; the loop adds the other bytes, and the result is range-checked last. Bytes after the
// first character are ignored, so a caller can pass all the text that remains.
std::optional<Character> characterAt(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80)
        return Character{first, 1};
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and 0x80 to 0xBF only continue a character,
    // so they fall to the last branch.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        code = first & 0x1Fu;
        least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        code = first & 0x0Fu;
        least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        code = first & 0x07u;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    // Must come before the loop, since byte(i) reads without a bounds check.
    if (text.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        // E2 80 8B goes 0x2, 0x80, 0x200B.
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    // Catches what the bit tests let through: E0 80 80 gives 0, below 0x800; ED A0 80 gives the
    // surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return Character{code, length};
}

bool isInvisible(std::uint32_t code)
{
    // Both ends of a pair are included. The size must equal the number of pairs: a spare slot
    // would be {0, 0} and make code 0 invisible.
    static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 22> ranges{{
        {0x00AD, 0x00AD},  // soft hyphen
        {0x034F, 0x034F},  // combining grapheme joiner
        {0x0600, 0x0605},  // Arabic number signs
        {0x061C, 0x061C},  // Arabic letter mark
        {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x08E2, 0x08E2},   {0x115F, 0x1160},  // Hangul choseong and jungseong fillers
        {0x180B, 0x180F},                      // Mongolian variation selectors and vowel separator
        {0x200B, 0x200F},                      // zero-width blank, joiners, direction marks
        {0x202A, 0x202E},                      // direction embeddings and overrides
        {0x2060, 0x2064},                      // word joiner, invisible operators
        {0x2066, 0x206F},                      // direction isolates, deprecated format characters
        {0x3164, 0x3164},                      // Hangul filler
        {0xFE00, 0xFE0F},                      // variation selectors
        {0xFEFF, 0xFEFF},                      // zero-width no-break blank (byte order mark)
        {0xFFA0, 0xFFA0},                      // halfwidth Hangul filler
        {0xFFF9, 0xFFFB},                      // interlinear annotation
        {0x110BD, 0x110BD}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},  // tags and variation selectors supplement
    }};
    for (const auto& [first, last] : ranges) {
        if (code >= first && code <= last)
            return true;
    }
    return false;
}

std::string quoted(std::string_view text, std::size_t most)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "'";
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Tested only while text remains, so a text of exactly `most` characters gets no "...".
        if (characters == most) {
            out += "...";
            break;
        }
        ++characters;
        const std::optional<Character> c = characterAt(text.substr(i));
        // !c comes first so that an empty c is never dereferenced; past the branch below, c holds
        // a character.
        const bool control = !c || c->code < 0x20 || c->code == 0x7F || (c->code >= 0x80 && c->code <= 0x9F);
        if (control) {
            const auto byte = static_cast<unsigned char>(text[i]);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
            // One byte at a time, so decoding resumes right after a bad byte. U+0085 (C2 85)
            // becomes \xC2\x85 in two passes and counts as two characters.
            ++i;
            continue;
        }
        if (isInvisible(c->code)) {
            std::string hex;
            // Lowest digit first, each put in front, padded to four: 0xAD gives 00AD, 0xE0001
            // gives E0001.
            for (std::uint32_t code = c->code; code != 0 || hex.size() < 4; code >>= 4)
                hex.insert(hex.begin(), digits[code & 15]);
            out += "\\u" + hex;
        } else {
            out.append(text, i, c->length);
        }
        i += c->length;
    }
    return out + "'";
}

}  // namespace roller::table
