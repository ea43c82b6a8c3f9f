# The archive of this target's installed tree, which scripts/package.sh packs:
#   zemath-<version>-linux-i386.tar.gz and zemath-<version>-win32.zip, and
#   for x86-64 zemath-<version>-linux-x86_64.tar.gz and zemath-<version>-win64.zip,
# each holding one folder of the archive's name. The name and the format go
# to package.sh in build/<preset>/package/archive.sh.
if(WIN32)
  set(zemath_archive_name zemath-${PROJECT_VERSION}-win32)
  set(zemath_archive_format zip)
else()
  set(zemath_archive_name zemath-${PROJECT_VERSION}-linux-i386)
  set(zemath_archive_format tar.gz)
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  if(WIN32)
    set(zemath_archive_name zemath-${PROJECT_VERSION}-win64)
  else()
    set(zemath_archive_name zemath-${PROJECT_VERSION}-linux-x86_64)
  endif()
endif()
file(WRITE ${CMAKE_BINARY_DIR}/package/archive.sh
     "archive_name=${zemath_archive_name}\narchive_format=${zemath_archive_format}\n")
