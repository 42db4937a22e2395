# Cross-compiles for 32-bit Windows with Debian's mingw-w64 (posix-threads
# variant). This machine cannot run 32-bit code, so these builds are only compiled.
set(BRINDICE_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
