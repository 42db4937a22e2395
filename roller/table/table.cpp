#include "table.h"

#include "crypto.h"
#include "platform.h"

namespace roller::table {

namespace {

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

template <std::size_t Size>
std::optional<std::array<std::uint8_t, Size>> fromHex(std::string_view text)
{
    if (text.size() != 2 * Size)
        return std::nullopt;
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::array<std::uint8_t, Size> bytes{};
    for (std::size_t i = 0; i < Size; ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

template <std::size_t Size>
std::array<std::uint8_t, Size> draw(const char* what)
{
    std::array<std::uint8_t, Size> bytes{};
    const platform::DWORD error = platform::GenerateSecureRandom(bytes);
    if (error != platform::ERROR_SUCCESS)
        throw TableError(std::string("could not draw a ") + what + ": the system's secure random source failed ("
                         + platform::errorMessage(error) + ")");
    return bytes;
}

void append(std::vector<std::uint8_t>& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

}  // namespace

bool isValidName(std::string_view name)
{
    if (name.empty() || name.size() > maxNameLength)
        return false;
    for (const char c : name) {
        if (!isNameCharacter(c))
            return false;
    }
    return true;
}

void checkName(std::string_view name)
{
    if (isValidName(name))
        return;
    std::string shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += c;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        }
    }
    throw TableError("'" + shown + "' is not a table name: a name has 1 to " + std::to_string(maxNameLength)
                     + " characters, each a letter A-Z or a-z, a digit, '_' or '-'");
}

std::string toHex(std::span<const std::uint8_t> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::optional<Key> keyFromHex(std::string_view text)
{
    return fromHex<32>(text);
}

std::optional<Pledge> pledgeFromHex(std::string_view text)
{
    return fromHex<32>(text);
}

std::optional<Word> wordFromHex(std::string_view text)
{
    return fromHex<16>(text);
}

Key drawKey()
{
    return draw<32>("key");
}

Word drawWord()
{
    return draw<16>("word");
}

Pledge pledgeOf(std::string_view name, const Key& key)
{
    checkName(name);
    std::vector<std::uint8_t> message;
    append(message, "brindice pledge v1\n");
    append(message, name);
    append(message, "\n");
    message.insert(message.end(), key.begin(), key.end());
    Pledge pledge{};
    const platform::DWORD error = platform::Sha256(message, pledge);
    if (error != platform::ERROR_SUCCESS)
        throw TableError("could not make the pledge: SHA-256 failed (" + platform::errorMessage(error) + ")");
    return pledge;
}

RollStream::RollStream(const Key& key, const Word& word, std::string_view name, std::uint64_t roll)
    : key_(key)
{
    checkName(name);
    prefix_ = "brindice roll v1\n" + toHex(word) + "\n" + std::string(name) + "\n" + std::to_string(roll) + "\n";
}

void RollStream::nextBlock()
{
    const std::string message = prefix_ + std::to_string(block_);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
    platform::Sha256Digest digest{};
    const platform::DWORD error = platform::HmacSha256(key_, {bytes, message.size()}, digest);
    if (error != platform::ERROR_SUCCESS)
        throw TableError("could not roll: HMAC-SHA256 failed (" + platform::errorMessage(error) + ")");
    for (std::size_t i = 0; i < words_.size(); ++i) {
        words_[i] = std::uint32_t{digest[4 * i]} << 24 | std::uint32_t{digest[4 * i + 1]} << 16
            | std::uint32_t{digest[4 * i + 2]} << 8 | std::uint32_t{digest[4 * i + 3]};
    }
    ++block_;
    next_ = 0;
}

std::uint32_t RollStream::nextWord()
{
    if (next_ == words_.size())
        nextBlock();
    return words_[next_++];
}

std::uint32_t RollStream::throwDie(std::uint32_t sides)
{
    return throwFrom(sides, [this] { return nextWord(); });
}

std::uint32_t SystemThrowSource::nextWord()
{
    if (next_ == words_.size()) {
        std::array<std::uint8_t, sizeof words_> bytes{};
        const platform::DWORD error = platform::GenerateSecureRandom(bytes);
        if (error != platform::ERROR_SUCCESS)
            throw TableError("could not roll: the system's secure random source failed ("
                             + platform::errorMessage(error) + ")");
        for (std::size_t i = 0; i < words_.size(); ++i) {
            words_[i] = std::uint32_t{bytes[4 * i]} << 24 | std::uint32_t{bytes[4 * i + 1]} << 16
                | std::uint32_t{bytes[4 * i + 2]} << 8 | std::uint32_t{bytes[4 * i + 3]};
        }
        next_ = 0;
    }
    return words_[next_++];
}

std::uint32_t SystemThrowSource::throwDie(std::uint32_t sides)
{
    return throwFrom(sides, [this] { return nextWord(); });
}

std::string pledgeLine(std::string_view name, const Pledge& pledge)
{
    checkName(name);
    return "brindice pledge " + std::string(name) + " " + toHex(pledge);
}

std::string tableLine(const Word& word, const std::vector<std::pair<std::string, Pledge>>& pledges)
{
    std::string line = "brindice table " + toHex(word);
    for (const auto& [name, pledge] : pledges) {
        checkName(name);
        line += " " + name + "=" + toHex(pledge);
    }
    return line;
}

std::string rollLine(std::string_view name, std::uint64_t roll, const Word& word, std::string_view body)
{
    checkName(name);
    return "brindice roll " + std::string(name) + " #" + std::to_string(roll) + " " + toHex(word).substr(0, 8) + ": "
        + std::string(body);
}

std::string revealLine(std::string_view name, const Key& key, std::uint64_t rolls)
{
    checkName(name);
    return "brindice reveal " + std::string(name) + " " + toHex(key) + " " + std::to_string(rolls) + " rolls";
}

std::string quoted(std::string_view text, std::size_t most)
{
    std::string out = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == most) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            out += text[i];
        } else {
            static const char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out + "'";
}

std::string unpledgedLine(std::string_view body)
{
    return "brindice unpledged: " + std::string(body);
}

}  // namespace roller::table
