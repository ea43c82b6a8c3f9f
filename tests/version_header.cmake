# Checks that every header with the version macros states the project's
# version: the one the library's file version is built from, the header that
# is installed, and the tree's own zemath.h. Each is read by the target's C
# preprocessor, as a host's compiler reads it.
#   cmake -DCOMPILER=<cc> [-DFLAGS=<flags>] -DVERSION=<x.y.z> -DHEADERS=<h;...>
#         -DWORK_DIR=<dir> -P version_header.cmake
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
set(failures "")
foreach(header IN LISTS HEADERS)
  file(WRITE ${WORK_DIR}/version_header.c
       "#include \"${header}\"\nzemath_version= ZEMATH_VERSION_MAJOR ZEMATH_VERSION_MINOR ZEMATH_VERSION_PATCH\n")
  execute_process(COMMAND ${COMPILER} ${flags} -E -P ${WORK_DIR}/version_header.c
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(REGEX MATCH "zemath_version= *([^\n]*)" stated "${out}")
  string(STRIP "${CMAKE_MATCH_1}" stated)
  string(REGEX REPLACE "[ \t]+" "." stated "${stated}")
  if(NOT rc EQUAL 0)
    string(APPEND failures "  ${header}: the preprocessor failed: ${err}\n")
  elseif(NOT stated STREQUAL VERSION)
    string(APPEND failures "  ${header} states ${stated}, the project is ${VERSION}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "version macros:\n${failures}")
endif()
list(LENGTH HEADERS count)
message(STATUS "${count} headers state version ${VERSION}")
