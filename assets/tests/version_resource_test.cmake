# Both shipped programs carry the project's version in their VERSIONINFO resource, read as
# Explorer's Properties read it: GetFileVersionInfo under Wine (wintool version).
# cmake -DWINE=wine.sh -DWINTOOL=wintool.exe -DPACKAGE=<package folder> -DVERSION=1.0
#       -DVERSION_FOUR=1.0.0.0 -DPRODUCT=<name> -DCOPYRIGHT=<text> -P version_resource_test.cmake
set(failures 0)
foreach(program brindice setup)
  if(program STREQUAL "brindice")
    set(description "${PRODUCT}")
  else()
    set(description "Setup of the ${PRODUCT}")
  endif()
  set(expected
    "fixed ${VERSION_FOUR} ${VERSION_FOUR}"
    "FileDescription=${description}"
    "FileVersion=${VERSION}"
    "InternalName=${program}"
    "LegalCopyright=${COPYRIGHT}"
    "OriginalFilename=${program}.exe"
    "ProductName=${PRODUCT}"
    "ProductVersion=${VERSION}")
  execute_process(COMMAND ${WINE} run ${WINTOOL} version "Z:${PACKAGE}/${program}.exe"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  string(REPLACE "\r" "" output "${output}")
  string(STRIP "${output}" output)
  string(REPLACE "\n" ";" lines "${output}")
  if(NOT result EQUAL 0 OR NOT lines STREQUAL expected)
    list(JOIN expected "\n  " expected_text)
    message(SEND_ERROR "${program}.exe: wintool version exited with ${result} and printed\n  ${output}\n"
                       "expected\n  ${expected_text}\n${errors}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${program}.exe: version ${VERSION}, \"${description}\"")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} program(s) without the expected version resource")
endif()
