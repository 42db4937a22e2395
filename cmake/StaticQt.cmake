# A static Qt (the Windows build, made by scripts/build-qt-windows.sh) loads no
# plugin at run time: what a program needs is linked into it. Each program
# links the platform plugin of its window system; each window test links the
# offscreen one that it runs on. With a shared Qt these functions do nothing.
get_target_property(_brindice_qt_core_type Qt6::Core TYPE)
if(_brindice_qt_core_type STREQUAL "STATIC_LIBRARY")
  set(BRINDICE_STATIC_QT ON)
else()
  set(BRINDICE_STATIC_QT OFF)
endif()
# The folder to ship from a static Windows build (cmake/WindowsPackage.cmake
# fills it); the end-to-end tests run the programs from there.
set(BRINDICE_WINDOWS_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package)

# The program's window system: the windows platform plugin.
function(brindice_link_platform_plugin program)
  if(BRINDICE_STATIC_QT AND WIN32)
    qt_import_plugins(${program} INCLUDE Qt6::QWindowsIntegrationPlugin)
  endif()
endfunction()

# The offscreen platform that the window tests force, for a test program or
# for a library that test programs link (the plugin reaches them through it).
function(brindice_link_offscreen_plugin target)
  if(BRINDICE_STATIC_QT)
    target_link_libraries(${target} PUBLIC Qt6::QOffscreenIntegrationPlugin)
  endif()
endfunction()
