# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix-threads
# variant: the win32-threads one has no std::thread).
set(BRINDICE_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
