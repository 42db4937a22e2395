// What the fuzz targets share: a property that fails aborts, so that
// libFuzzer reports it as a finding with the input that broke it; and the
// seed, throws and columns that the notation's targets take from an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// The text with every byte outside printable ASCII written as \xNN, so that a
// finding can be read and copied into a test.
inline std::string printable(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

[[noreturn]] inline void broken(std::string_view property, std::string_view detail)
{
    std::fprintf(stderr, "\n*** property broken: %.*s\n*** %.*s\n", static_cast<int>(property.size()), property.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void require(bool holds, std::string_view property, std::string_view detail)
{
    if (!holds)
        broken(property, detail);
}

// A seed from the input (FNV-1a), so that the same input replays the same throws.
inline std::uint64_t hashOf(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037u;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211u;
    }
    return hash;
}

// The next number of a splitmix64 generator whose state is `state`.
inline std::uint64_t splitmix64(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The characters of UTF-8 text, as the notation's columns count them.
inline std::size_t characters(std::string_view text)
{
    std::size_t count = 0;
    for (const unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

}  // namespace fuzz
