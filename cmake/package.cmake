# CPack: one archive per target of the installed tree, under a folder of the
# same name: zemath-<version>-win32.zip and zemath-<version>-linux-i386.tar.gz,
# and for x86-64 zemath-<version>-win64.zip and
# zemath-<version>-linux-x86_64.tar.gz. scripts/package.sh builds them all
# from the release presets.
set(CPACK_PACKAGE_NAME zemath)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME zemath-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME zemath-${PROJECT_VERSION}-linux-i386)
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  if(WIN32)
    set(CPACK_PACKAGE_FILE_NAME zemath-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME zemath-${PROJECT_VERSION}-linux-x86_64)
  endif()
endif()
include(CPack)
