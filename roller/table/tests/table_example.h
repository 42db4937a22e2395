// The example of the table protocol's known answers, which the tests of the
// table, its store and its window share: the key of the bytes 00 01 ... 1f,
// for the name Mira, under the word 00112233445566778899aabbccddeeff.
#pragma once

#include "table.h"

#include <cstddef>
#include <cstdint>

namespace roller::table {

inline Key exampleKey()
{
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i);
    return key;
}

inline constexpr const char* exampleWordHex = "00112233445566778899aabbccddeeff";

}  // namespace roller::table
