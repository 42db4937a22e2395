#include "platform.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

long long millisecondsOfDay(const platform::SYSTEMTIME& t)
{
    return ((t.wHour * 60LL + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

TEST(GetSystemTime, ReadsUtcTimeOfDayWithMilliseconds)
{
    using namespace std::chrono;
    const auto before = system_clock::now();
    platform::SYSTEMTIME t{};
    platform::GetSystemTime(&t);
    const auto after = system_clock::now();

    EXPECT_LT(t.wHour, 24);
    EXPECT_LT(t.wMinute, 60);
    EXPECT_LT(t.wSecond, 60);
    EXPECT_LT(t.wMilliseconds, 1000);
    EXPECT_GE(t.wMonth, 1);
    EXPECT_LE(t.wMonth, 12);

    // The reading lies between two reads of the standard clock (UTC), allowing
    // for a reading that straddles midnight.
    const auto dayStart = floor<days>(before);
    const long long lo = duration_cast<milliseconds>(before - dayStart).count();
    const long long hi = duration_cast<milliseconds>(after - dayStart).count();
    const long long got = millisecondsOfDay(t);
    const bool wrapped = hi >= 86'400'000;
    if (!wrapped) {
        EXPECT_GE(got, lo);
        EXPECT_LE(got, hi);
    }
}

}  // namespace
