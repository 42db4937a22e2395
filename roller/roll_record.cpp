#include "roll_record.h"

#include <cstdio>

namespace roller {

std::string formatReading(const TimeOfDay& reading)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", reading.hour, reading.minute, reading.second,
                  reading.millisecond);
    return text;
}

TimeOfDay parseReading(std::string_view text)
{
    const std::string quoted = "'" + std::string(text) + "' is not a UTC time of day: ";
    // The shape first: digits and separators exactly where hh:mm:ss.mmm has them.
    constexpr std::string_view shape = "00:00:00.000";
    bool fits = text.size() == shape.size();
    for (std::size_t i = 0; fits && i < shape.size(); ++i)
        fits = shape[i] == '0' ? text[i] >= '0' && text[i] <= '9' : text[i] == shape[i];
    if (!fits)
        throw ReadingError(quoted + "write it as hh:mm:ss.mmm, for example 12:34:56.789");

    const auto field = [text](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const TimeOfDay reading{field(0, 2), field(3, 2), field(6, 2), field(9, 3)};
    if (reading.hour > 23)
        throw ReadingError(quoted + "the hour runs from 00 to 23");
    if (reading.minute > 59)
        throw ReadingError(quoted + "the minute runs from 00 to 59");
    if (reading.second > 59)
        throw ReadingError(quoted + "the second runs from 00 to 59");
    return reading;
}

std::string recordText(const RollRecord& record)
{
    std::string text = std::to_string(record.count) + " x d" + std::to_string(record.sides) + " at "
                       + formatReading(record.reading) + " UTC: ";
    if (record.count <= 0)
        return text + "nothing rolled, total " + outcomeText(record);

    for (std::size_t i = 0; i < record.firstThrows.size(); ++i) {
        if (i > 0)
            text += " + ";
        text += std::to_string(record.firstThrows[i]);
    }
    const auto listed = static_cast<std::int64_t>(record.firstThrows.size());
    if (record.count > listed)
        text += " + ...";
    if (record.count > 1)
        text += " = " + outcomeText(record);
    if (record.count > listed)
        text += " (first " + std::to_string(listed) + " of " + std::to_string(record.count) + " throws shown)";
    return text;
}

}  // namespace roller
