#include "dice_engine.h"

#include "platform.h"
#include "throw_sum.h"

#include <algorithm>
#include <utility>

namespace roller {

TimeOfDay systemClock()
{
    platform::SYSTEMTIME now{};
    platform::GetSystemTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

namespace {

std::string conversionMessage(std::string_view text)
{
    std::string message;
    message.reserve(text.size() + 32);
    message += '\'';
    message += text;
    message += "' is not a valid integer value";
    return message;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error(conversionMessage(text))
{
}

std::int32_t ParseDiceCount(std::string_view text)
{
    // The rules are listed beside the declaration.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;

    bool negative = false;
    bool hexadecimal = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    } else if (i < text.size() && text[i] == '$') {
        hexadecimal = true;
        ++i;
    }

    std::uint32_t value = 0;
    std::size_t digits = 0;
    if (hexadecimal) {
        for (; i < text.size(); ++i, ++digits) {
            const int digit = hexDigitValue(text[i]);
            if (digit < 0)
                break;
            if (digits > 0 && value > 0x0FFFFFFFu)
                throw ConversionError(text);
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
    } else {
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            if (digits > 0 && value > 214748364u)
                throw ConversionError(text);
            value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
        }
        if (value > 2147483647u)
            throw ConversionError(text);
    }
    if (digits == 0 || i != text.size())
        throw ConversionError(text);

    // Hexadecimal digits are a 32-bit pattern; the decimal value fits in 31 bits.
    const auto result = static_cast<std::int32_t>(value);
    return negative ? -result : result;
}

RandomSource::RandomSource(std::function<TimeOfDay()> clock)
    : clock_(std::move(clock))
{
}

void RandomSource::ReseedFromClock()
{
    const TimeOfDay t = clock_();
    // Milliseconds since midnight: below 86,400,000, so it fits in 32 bits.
    seed_ = ((static_cast<std::uint32_t>(t.hour) * 60 + static_cast<std::uint32_t>(t.minute)) * 60
             + static_cast<std::uint32_t>(t.second))
            * 1000
        + static_cast<std::uint32_t>(t.millisecond);
}

std::int32_t RandomSource::NextBelow(std::int32_t n)
{
    seed_ = seed_ * multiplier + increment;
    return static_cast<std::int32_t>((std::uint64_t{seed_} * static_cast<std::uint32_t>(n)) >> 32);
}

std::int64_t RandomSource::sumBelow(std::int32_t n, std::int32_t count)
{
    if (n < 1)
        throw std::invalid_argument("a die needs at least one side, not " + std::to_string(n));
    if (count <= 0)
        return 0;
    const auto total = throwsum::sumBelow(seed_, static_cast<std::uint32_t>(n), static_cast<std::uint64_t>(count));
    seed_ = throwsum::advance(seed_, static_cast<std::uint64_t>(count));
    return static_cast<std::int64_t>(total);
}

DiceEngine::DiceEngine(std::function<TimeOfDay()> clock)
    : random_(std::move(clock))
{
}

std::string DiceEngine::RollDice(int sides, std::string_view countText)
{
    return outcomeText(Roll(sides, countText));
}

TimeOfDay readingOfSeed(std::uint32_t seed)
{
    const auto part = [&seed](std::uint32_t unit) {
        const auto value = static_cast<int>(seed % unit);
        seed /= unit;
        return value;
    };
    const int millisecond = part(1000);
    const int second = part(60);
    const int minute = part(60);
    return {static_cast<int>(seed), minute, second, millisecond};
}

std::string outcomeText(const RollRecord& record)
{
    return std::to_string(record.total);
}

RollRecord DiceEngine::Roll(int sides, std::string_view countText)
{
    if (sides < 1)
        throw std::invalid_argument("a die needs at least one side, not " + std::to_string(sides));
    random_.ReseedFromClock();
    RollRecord record;
    // The reading comes from the seed itself, so the record cannot disagree
    // with the throws, and the clock is read once per roll.
    record.seed = random_.seed();
    record.reading = readingOfSeed(record.seed);
    record.sides = sides;
    record.count = ParseDiceCount(countText);
    if (record.count <= 0)
        return record;
    // The first throws one by one, from a copy of the generator; the total of
    // all of them at once. Each throw is NextBelow(sides) + 1.
    RandomSource first = random_;
    const std::int32_t listed = std::min(record.count, listedThrows);
    for (std::int32_t i = 0; i < listed; ++i)
        record.firstThrows.push_back(first.NextBelow(sides) + 1);
    record.total = record.count + random_.sumBelow(sides, record.count);
    return record;
}

}  // namespace roller
