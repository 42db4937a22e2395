# Run by CPack on its staging tree before it packs the Debian package (CPACK_PRE_BUILD_SCRIPTS).
# The folders that the install creates carry the modes of CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
# narrowed by the umask (mkdir applies it), so under umask 077 the package would install
# /usr/share/fonts/truetype/duvall as 0700, unreadable to users. Files already get their modes
# from the install rules.
file(GLOB_RECURSE paths LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS paths)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
