# The folder to ship, <build>/package/: brindice.exe, setup.exe and duvalla.ttf,
# which is all a user needs, and beside them what the licences of the Qt linked
# statically into both programs ask to travel with them (LGPL-3.0): a notice
# (NOTICE.txt), the licence texts, the record of the Qt source and options, and
# the programs' own source, so that a user can rebuild them with a Qt of their own.
set(package_dir ${BRINDICE_WINDOWS_PACKAGE_DIR})
set(qt_licenses ${QT6_INSTALL_PREFIX}/licenses/qtbase)
if(NOT EXISTS ${qt_licenses}/LGPL-3.0-only.txt)
  message(FATAL_ERROR "No licence texts in the Qt at ${QT6_INSTALL_PREFIX}: "
                      "the Windows package needs the Qt that scripts/build-qt-windows.sh builds")
endif()
file(STRINGS ${QT6_INSTALL_PREFIX}/brindice-qt.txt qt_source_line REGEX "^source ")
if(NOT qt_source_line MATCHES "^source [^ ]+ .+$")
  message(FATAL_ERROR "${QT6_INSTALL_PREFIX}/brindice-qt.txt names no Qt source package and version "
                      "(a line 'source PACKAGE VERSION'), which NOTICE.txt must name")
endif()
string(REGEX REPLACE "^source ([^ ]+) (.+)$" "\\1" BRINDICE_QT_SOURCE_PACKAGE "${qt_source_line}")
string(REGEX REPLACE "^source ([^ ]+) (.+)$" "\\2" BRINDICE_QT_SOURCE_VERSION "${qt_source_line}")
set(BRINDICE_QT_VERSION ${Qt6_VERSION})
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/NOTICE.txt.in ${PROJECT_BINARY_DIR}/NOTICE.txt @ONLY NEWLINE_STYLE CRLF)

# The programs' source: the archive a release ships beside the package (scripts/release.sh
# builds from it and names it here), otherwise the source as committed (git archive), when
# the source is a git checkout.
set(BRINDICE_SOURCE_ARCHIVE "" CACHE FILEPATH
  "The programs' source as a .tar.gz, shipped as source/brindice-source.tar.gz (default: git archive HEAD)")
find_package(Git QUIET)
set(source_archive_command "")
if(BRINDICE_SOURCE_ARCHIVE)
  if(NOT EXISTS ${BRINDICE_SOURCE_ARCHIVE})
    message(FATAL_ERROR "BRINDICE_SOURCE_ARCHIVE names ${BRINDICE_SOURCE_ARCHIVE}, which does not exist")
  endif()
  set(source_archive_command
    COMMAND ${CMAKE_COMMAND} -E copy ${BRINDICE_SOURCE_ARCHIVE} ${package_dir}/source/brindice-source.tar.gz)
elseif(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  set(source_archive_command
    COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} archive --format=tar.gz --prefix=brindice-source/
            -o ${package_dir}/source/brindice-source.tar.gz HEAD)
else()
  message(WARNING "The source is not a git checkout: the Windows package will lack source/brindice-source.tar.gz, "
                  "which the Qt licence asks to offer with the programs")
endif()

add_custom_target(windows_package ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_dir}/licenses/duvall ${package_dir}/source
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:brindice> $<TARGET_FILE:setup>
          ${PROJECT_SOURCE_DIR}/assets/fonts/duvalla.ttf ${PROJECT_BINARY_DIR}/NOTICE.txt ${package_dir}/
  # Without their symbols the programs take half the room (20 MB, not 37); bin/ keeps them.
  COMMAND ${CMAKE_STRIP} --strip-all ${package_dir}/brindice.exe ${package_dir}/setup.exe
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${qt_licenses} ${package_dir}/licenses/qt
  COMMAND ${CMAKE_COMMAND} -E copy ${QT6_INSTALL_PREFIX}/brindice-qt.txt ${package_dir}/licenses/qt/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/fonts/OFL.txt ${PROJECT_SOURCE_DIR}/assets/fonts/FONTLOG.txt
          ${package_dir}/licenses/duvall/
  ${source_archive_command}
  DEPENDS brindice setup duvalla_font
  COMMENT "Putting the Windows package together in ${package_dir}"
  VERBATIM)
