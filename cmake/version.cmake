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

# The header as installed (generated/include/zemath.h): include/zemath.h with
# the project's version written into its ZEMATH_VERSION_ macros, so that a
# host's header and the library's file version never disagree. The version
# test holds the tree's own header to the same numbers.
set(ZEMATH_INSTALLED_HEADER ${ZEMATH_GENERATED_DIR}/include/zemath.h)
file(READ ${PROJECT_SOURCE_DIR}/include/zemath.h zemath_header)
foreach(part MAJOR MINOR PATCH)
  set(zemath_macro "#define ZEMATH_VERSION_${part} ")
  string(REGEX MATCHALL "\n${zemath_macro}[0-9]+\n" zemath_found "${zemath_header}")
  list(LENGTH zemath_found zemath_count)
  if(NOT zemath_count EQUAL 1)
    message(FATAL_ERROR "include/zemath.h must define ZEMATH_VERSION_${part} once, as a number on its own line")
  endif()
  string(REGEX REPLACE "\n${zemath_macro}[0-9]+\n" "\n${zemath_macro}${PROJECT_VERSION_${part}}\n"
         zemath_header "${zemath_header}")
endforeach()
file(WRITE ${ZEMATH_INSTALLED_HEADER} "${zemath_header}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/zemath.h)
