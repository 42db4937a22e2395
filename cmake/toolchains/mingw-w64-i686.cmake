# Cross-compiles for 32-bit Windows with Debian's mingw-w64 (posix-threads
# variant). This machine runs no 32-bit code: the windowed build's tests run in an
# emulated 32-bit PC (scripts/windows-x86-vm.sh).
set(BRINDICE_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
