// The clock reading of a record (hh:mm:ss.mmm): parseReading accepts only
// what formatReading writes for a reading of a day, and reads back whatever
// formatReading wrote.

#include "check.h"
#include "roll_record.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool sameReading(const roller::TimeOfDay& a, const roller::TimeOfDay& b)
{
    return a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const roller::TimeOfDay reading = roller::parseReading(text);
        fuzz::require(reading.hour >= 0 && reading.hour < 24 && reading.minute >= 0 && reading.minute < 60
                          && reading.second >= 0 && reading.second < 60 && reading.millisecond >= 0
                          && reading.millisecond < 1000,
                      "only a reading of a day is accepted", "'" + fuzz::printable(text) + "' was accepted");
        const std::string written = roller::formatReading(reading);
        fuzz::require(written == text, "only what the writer gives back is accepted",
                      "'" + fuzz::printable(text) + "' was accepted and is written back as '" + written + "'");
    } catch (const roller::ReadingError&) {
        // Refused, as it should be unless the writer could have written it.
    }

    // The other way: any reading of a day, written and read again, is the same
    // reading. The first four bytes choose it.
    if (size >= 4) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, data, sizeof bits);
        const roller::TimeOfDay reading = roller::readingOfSeed(bits % 86'400'000u);
        const std::string written = roller::formatReading(reading);
        try {
            fuzz::require(sameReading(roller::parseReading(written), reading), "what the writer writes reads back",
                          "'" + written + "' reads back as another reading");
        } catch (const roller::ReadingError& error) {
            fuzz::broken("what the writer writes reads back", "'" + written + "' is refused: " + error.what());
        }
    }
    return 0;
}
