# A build whose outputs depend on the source alone, not on where, when or by whom it is
# built (scripts/release.sh turns it on; its test builds twice and compares the bytes).
# What else it needs comes from the environment the release script sets: SOURCE_DATE_EPOCH,
# which rcc (resource times), cpack (the times in the Debian package) and the mingw
# binutils honour, and a source tree whose files carry the commit's time.

# The folders of the checkout, the build and a Qt outside /usr would otherwise reach the
# programs through debug information and __FILE__ (in Qt's headers too). The last matching
# map wins, so the build folder, which may lie inside the source, comes after the source.
set(_brindice_prefix_maps
  "${PROJECT_SOURCE_DIR}=brindice-${PROJECT_VERSION}"
  "${PROJECT_BINARY_DIR}=brindice-${PROJECT_VERSION}/build")
if(QT6_INSTALL_PREFIX AND NOT QT6_INSTALL_PREFIX MATCHES "^/usr/?$")
  list(PREPEND _brindice_prefix_maps "${QT6_INSTALL_PREFIX}=qt")
endif()
foreach(map IN LISTS _brindice_prefix_maps)
  add_compile_options(-ffile-prefix-map=${map})
endforeach()

# AUTOMOC and AUTOUIC of one target run in parallel, and moc follows a header's includes:
# whether dice.h's moc sees ui_dice.h (and the Qt headers it pulls in, with their
# Q_MOC_INCLUDEs) depended on which finished first. One job at a time, in a fixed order.
set(CMAKE_AUTOGEN_PARALLEL 1)

# Static libraries: members with no owner, no mode and no time (ar's deterministic mode).
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()

# Windows programs: no link time in the PE header. (strip, which the Windows package runs,
# writes the header anew with SOURCE_DATE_EPOCH's time, or the current one without it.)
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(LINKER:--no-insert-timestamp)
endif()
