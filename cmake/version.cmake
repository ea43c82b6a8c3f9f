# The project's version in the library file: VERSIONINFO in zemath.dll; the
# SONAME (libzemath.so.<major>), the real file name and a version note in the
# Linux library. Both are read from the generated zemath_version.h.
set(ZEMATH_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zemath_version.h.in ${ZEMATH_GENERATED_DIR}/zemath_version.h @ONLY)
target_include_directories(zemath PRIVATE ${ZEMATH_GENERATED_DIR})
if(WIN32)
  target_sources(zemath PRIVATE ${PROJECT_SOURCE_DIR}/resources/zemath_version.rc)
else()
  target_sources(zemath PRIVATE ${PROJECT_SOURCE_DIR}/boundary/version_note.cpp)
  set_target_properties(zemath PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
