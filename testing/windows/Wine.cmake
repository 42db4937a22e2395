# Running the tests of a Windows cross build under Wine: which Wine, the build's wine.sh
# (CTest's cross-compiling emulator), the window tests' fonts, and the end-to-end runs of
# the shipped programs (brindice_add_wine_run). This machine runs no 32-bit code: the
# tests of a 32-bit build run in an emulated 32-bit machine (scripts/windows-x86-vm.sh),
# with Debian's 32-bit Wine at its paths there, which this machine need not have.

set(BRINDICE_WINE_RUN_TIMEOUT 300)  # an end-to-end run's, in seconds
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(BRINDICE_WINE wine64 HINTS /usr/lib/wine REQUIRED)
  find_program(BRINDICE_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine REQUIRED)
  # Without its preloader, Wine let the heap, placed at random above the loader, now and then
  # cover the address of the shared user data, and a program died at its start without a word.
  find_program(BRINDICE_WINE_PRELOADER wine64-preloader HINTS /usr/lib/wine)
  if(NOT BRINDICE_WINE_PRELOADER)
    message(FATAL_ERROR "wine64-preloader is not installed (scripts/install-deps.sh cross installs it): "
                        "without it a program under Wine now and then fails at its start")
  endif()
else()
  set(BRINDICE_WINE /usr/lib/wine/wine CACHE FILEPATH "32-bit Wine's loader in the emulated machine")
  set(BRINDICE_WINESERVER /usr/lib/wine/wineserver32 CACHE FILEPATH "32-bit Wine's server in the emulated machine")
  # Emulated, every Wine process costs seconds: each test program runs whole, as one test.
  set(BRINDICE_WHOLE_TEST_PROGRAMS ON)
  set(BRINDICE_WINE_RUN_TIMEOUT 600)
endif()
# The Wine that the end-to-end runs (wine_session.sh) take.
set(BRINDICE_WINE_ENVIRONMENT BRINDICE_WINE=${BRINDICE_WINE} BRINDICE_WINESERVER=${BRINDICE_WINESERVER})
# brindice_add_wine_run(NAME SCRIPT [VAR=VALUE...]): an end-to-end run of the shipped package
# under Wine on a virtual display (SCRIPT PACKAGE_DIR WINTOOL_EXE), alone, in that environment.
function(brindice_add_wine_run name script)
  set(environment ${ARGN} ${BRINDICE_WINE_ENVIRONMENT})
  add_test(NAME ${name} COMMAND bash ${script} ${BRINDICE_WINDOWS_PACKAGE_DIR} $<TARGET_FILE:wintool>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${BRINDICE_WINE_RUN_TIMEOUT} RUN_SERIAL ON
                       ENVIRONMENT "${environment}")
endfunction()
set(BRINDICE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(BRINDICE_WINE_LOGS ${CMAKE_BINARY_DIR}/wine-logs)  # Wine's own errors, a file per test
# The window tests' fonts (the harness reads them from QT_QPA_FONTDIR, by
# default the system's font folder, which Wine leaves empty): Wine's own
# "MS Sans Serif", the Liberation faces that stand in for Times New Roman, and
# Duvall, which setup installs beside them on a user's machine.
set(BRINDICE_WINE_TEST_FONTS "")
if(BRINDICE_WITH_QT)
  set(fonts_dir ${CMAKE_BINARY_DIR}/test-fonts)
  set(fonts ${PROJECT_SOURCE_DIR}/assets/fonts/duvalla.ttf)
  foreach(face IN ITEMS wine/fonts/ms_sans_serif.ttf
                        fonts/truetype/liberation/LiberationSerif-Regular.ttf
                        fonts/truetype/liberation/LiberationSerif-Bold.ttf
                        fonts/truetype/liberation/LiberationSerif-BoldItalic.ttf)
    if(NOT EXISTS /usr/share/${face})
      message(FATAL_ERROR "/usr/share/${face} is missing (scripts/install-deps.sh windows-qt installs it)")
    endif()
    list(APPEND fonts /usr/share/${face})
  endforeach()
  file(COPY ${fonts} DESTINATION ${fonts_dir})
  set(BRINDICE_WINE_TEST_FONTS "Z:${fonts_dir}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine.sh.in ${CMAKE_BINARY_DIR}/wine.sh
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine.sh run)
