# The archive of this target's installed tree, which scripts/package.sh packs:
#   zemath-<version>-linux-i386.tar.gz and zemath-<version>-win32.zip,
# each holding one folder of the archive's name. The name and the format go
# to package.sh in build/<preset>/package/archive.sh.
if(WIN32)
  set(zemath_archive_name zemath-${PROJECT_VERSION}-win32)
  set(zemath_archive_format zip)
else()
  set(zemath_archive_name zemath-${PROJECT_VERSION}-linux-i386)
  set(zemath_archive_format tar.gz)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/package/archive.sh
     "archive_name=${zemath_archive_name}\narchive_format=${zemath_archive_format}\n")
