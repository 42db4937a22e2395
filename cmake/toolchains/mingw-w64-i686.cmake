# Cross-compiles for 32-bit Windows with Debian's mingw-w64 (posix-threads
# variant). This machine runs no 32-bit code: the windowed build's tests run in an
# emulated 32-bit PC (scripts/windows-x86-vm.sh).
set(BRINDICE_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Doubles in SSE2 registers, as on 64-bit, not in the x87's 80-bit ones: GCC 12 keeps
# x87 intermediates wider than a double for as long as they stay in a register, which
# undoes compensated sums (the odds' error bounds rest on each sum being rounded to a
# double) and makes results depend on where the register allocator spills. Qt 6 needs
# SSE2 on 32-bit x86 anyway and builds its own code with these same two flags, so no
# processor that could run the program before is left out.
string(APPEND CMAKE_CXX_FLAGS_INIT " -msse2 -mfpmath=sse")
string(APPEND CMAKE_C_FLAGS_INIT " -msse2 -mfpmath=sse")
