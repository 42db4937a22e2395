# Tests of a Windows cross build: GoogleTest built from Debian's sources for the
# target, and the test programs run under Wine (64-bit only: this machine runs
# no 32-bit code, so a 32-bit build is compiled and not run).

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

# List the tests when CTest runs, not after each link: listing needs Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(BRINDICE_WINE64 wine64 HINTS /usr/lib/wine REQUIRED)
  find_program(BRINDICE_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine REQUIRED)
  set(BRINDICE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine.sh.in ${CMAKE_BINARY_DIR}/wine.sh
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE
                 @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine.sh run)
endif()
