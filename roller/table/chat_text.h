// Chat text as people see it: UTF-8 taken apart into characters, the
// characters that show nothing, and text quoted for a message so that what
// it shows is what was typed. No Qt here.
//
// Invisible characters are those that show no mark of their own between two
// letters: Unicode's format characters (soft hyphen, zero-width blanks and
// joiners, direction marks and embeddings, word joiner, invisible operators,
// the byte order mark, tags), the combining grapheme joiner, variation
// selectors, and the Hangul fillers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace roller::table {

struct Character {
    std::uint32_t code = 0;
    std::size_t length = 0;  // of its UTF-8 bytes
};

// The character that the valid UTF-8 at the start of `text` encodes (its
// shortest form, no surrogate); nullopt for an empty text or a byte that does
// not begin one.
std::optional<Character> characterAt(std::string_view text);

bool isInvisible(std::uint32_t code);

// A text from the user or a pasted line as a message quotes it: in single
// quotes, printable text as it is, in any script; an invisible character as
// \u followed by its four or more hex digits (\u200B); a control character or
// a byte that is not UTF-8 as \xNN. Cut after `most` characters with "...".
std::string quoted(std::string_view text, std::size_t most = 72);

}  // namespace roller::table
