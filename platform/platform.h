// The few operating-system calls that the programs make, under their Win32
// names and with Win32's own results and error codes. CMake picks the backend:
// win32/ forwards to the real calls, posix/ stands in for them elsewhere.
#pragma once

#include <cstdint>

namespace platform {

using WORD = std::uint16_t;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Current date and time in UTC (Coordinated Universal Time).
void GetSystemTime(SYSTEMTIME* time);

}  // namespace platform
