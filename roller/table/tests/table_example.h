// The table protocol's known answers, which the tests of the table, its store
// and its window share: the player Mira with the key bytes 00 01 ... 0f, the
// game master Ansel with the word chain's key bytes 10 11 ... 1f, Ansel's
// secret rolls under Ansel-secret with the key bytes 20 21 ... 2f, and the
// clean game they played. Of version 1: Mira's key of the bytes 00 01 ... 1f
// under the word 00112233445566778899aabbccddeeff.
#pragma once

#include "table.h"

#include <cstddef>
#include <cstdint>

namespace roller::table {

// The key of the bytes first, first + 1, ... first + 15.
inline Key keyFrom(std::uint8_t first)
{
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(first + i);
    return key;
}

inline Key exampleKey()
{
    return keyFrom(0x00);
}

inline Key exampleGameMasterKey()
{
    return keyFrom(0x10);
}

inline Key exampleSecretKey()
{
    return keyFrom(0x20);
}

inline constexpr const char* examplePledgeHex = "a224b09ff9b9bc0909e4b713dfe17f11";
inline constexpr const char* exampleWord1Hex = "e1467a2f1aafbfef95e0194b206b0c90";
inline constexpr const char* exampleWord2Hex = "731d3aa4ecbe286e4238deb5e4e63b6b";
inline constexpr const char* exampleSecretPledgeHex = "724556aba303e63e440be10dbf042172";

// The clean game: Mira rolls in public, Ansel once in secret, over two words.
inline constexpr const char* exampleGame =
    "brindice table Ansel #1 e1467a2f1aafbfef95e0194b206b0c90 Mira=a224b09ff9b9bc0909e4b713dfe17f11 "
    "Ansel-secret=724556aba303e63e440be10dbf042172\n"
    "brindice roll Mira #1 e1467a2f a88b4ed7378aad356d49d90138bbf520: 3d6 = 2 + 1 + 4 = 7\n"
    "brindice roll Mira #2 e1467a2f d55d91d198fb323f25bcc64e61fd266f: 1d20 = 20\n"
    "brindice secret Ansel-secret #1 e1467a2f 68d13bb6e0f877542d1bc5f9843c0a6b\n"
    "brindice table Ansel #2 731d3aa4ecbe286e4238deb5e4e63b6b Mira=a224b09ff9b9bc0909e4b713dfe17f11 "
    "Ansel-secret=724556aba303e63e440be10dbf042172\n"
    "brindice roll Mira #3 731d3aa4 e75034051e436489ccee9e5bcea9c229: 1d100 = 59\n"
    "brindice roll Mira #4 731d3aa4 dd728f3bcecb62e89a86c00304380722: 4d6dl1 = 11\n"
    "brindice roll Mira #5 731d3aa4 6390e4008a800cf586277460418123e9: 2d20kh1+5 = 11\n"
    "brindice roll Ansel-secret #1 e1467a2f d096ef0791c2a1eb261bd1b87916dfb4: 1d20 = 16\n";

namespace v1 {

inline Key exampleKey()
{
    Key key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i);
    return key;
}

inline constexpr const char* exampleWordHex = "00112233445566778899aabbccddeeff";

}  // namespace v1

}  // namespace roller::table
