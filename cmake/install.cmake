# cmake --install: the layout of an installed zemath, the same on both targets
# (and inside the archives):
#   bin/      zecalc; zemath.dll on Windows
#   lib/      libzemath.so.1.x.y with its SONAME and linker links (Linux);
#             libzemath.dll.a, zemath.lib and zemath.def (Windows)
#   include/  zemath.h
#   lib/cmake/zemath/    the package config: the imported target zemath::zemath
#   lib/pkgconfig/       zemath.pc
#   share/zemath/pascal/   the Pascal unit
#   share/zemath/examples/ the example hosts (C, C++ and Pascal), a CMake
#                          project of the C ones, and on x86-64 the Python
#                          module
#   share/doc/zemath/      the README for this layout and the licences
# Every path in the configs is relative to the config file itself, so an
# unpacked archive works wherever it lies.

# A release install is stripped: the debug sections are most of the DLL. The
# strip rule of each target below reads this variable at install time.
install(CODE [[
  if(CMAKE_INSTALL_CONFIG_NAME MATCHES "^(Release|MinSizeRel)$")
    set(CMAKE_INSTALL_DO_STRIP TRUE)
  endif()
]])

install(TARGETS zemath
  RUNTIME DESTINATION bin
  LIBRARY DESTINATION lib
  ARCHIVE DESTINATION lib)
# zecalc looks for the library beside itself, then in ../lib.
install(TARGETS zecalc RUNTIME DESTINATION bin)
# The header with the project's version (cmake/version.cmake).
install(FILES ${ZEMATH_INSTALLED_HEADER} DESTINATION include)
# The README written for this layout, with the release's version in it.
configure_file(${PROJECT_SOURCE_DIR}/doc/README.md.in ${CMAKE_BINARY_DIR}/package/README.md @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
        DESTINATION share/doc/zemath)
# The import unit; the Pascal test hosts stay in the tree.
install(FILES ${PROJECT_SOURCE_DIR}/bindings/pascal/zemath.pas DESTINATION share/zemath/pascal)
# The examples the README builds, each tested where it lives in the tree.
install(FILES ${PROJECT_SOURCE_DIR}/tools/example_host.c ${PROJECT_SOURCE_DIR}/tools/example_env_host.c
              ${PROJECT_SOURCE_DIR}/tools/example_evaluate.c ${PROJECT_SOURCE_DIR}/tools/example_host_word.c
              ${PROJECT_SOURCE_DIR}/bindings/pascal/example.pas ${PROJECT_SOURCE_DIR}/doc/examples/CMakeLists.txt
        DESTINATION share/zemath/examples)
# The Python module: ctypes on a 64-bit Python, for the x86-64 library.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  install(FILES ${PROJECT_SOURCE_DIR}/bindings/python/zemath.py DESTINATION share/zemath/examples)
endif()

if(WIN32)
  # The .def among the library's sources: the export names, as linked.
  get_target_property(zemath_sources zemath SOURCES)
  list(FILTER zemath_sources INCLUDE REGEX "\\.def$")
  if(NOT zemath_sources)
    message(FATAL_ERROR "zemath.lib is made from the .def among zemath's sources, and there is none")
  endif()
  list(GET zemath_sources 0 zemath_def)
  if(NOT IS_ABSOLUTE ${zemath_def})
    set(zemath_def ${PROJECT_SOURCE_DIR}/${zemath_def})
  endif()

  # The import library for MSVC linkers. One from mingw's dlltool is refused
  # under /SAFESEH, the default of 32-bit MSVC links; llvm-dlltool's is not.
  find_program(ZEMATH_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
  set(zemath_dlltool_machine i386)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(zemath_dlltool_machine i386:x86-64)
  endif()
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/zemath.lib
    COMMAND ${ZEMATH_LLVM_DLLTOOL} -m ${zemath_dlltool_machine} -d ${zemath_def} -l ${CMAKE_BINARY_DIR}/zemath.lib
    DEPENDS ${zemath_def}
    COMMENT "Import library for MSVC linkers: zemath.lib")
  add_custom_target(zemath_msvc_import_library ALL DEPENDS ${CMAKE_BINARY_DIR}/zemath.lib)
  install(FILES ${CMAKE_BINARY_DIR}/zemath.lib DESTINATION lib)
  install(FILES ${zemath_def} DESTINATION lib RENAME zemath.def)
endif()

# The CMake package: zemathConfig.cmake (the imported target, with the file
# names of this build) and zemathConfigVersion.cmake (the same major version,
# and a consumer of the build's width only: 32-bit, or 64-bit for x86-64).
# The file names come from the target at generation time.
if(WIN32)
  set(ZEMATH_PACKAGE_LIBRARY "bin/$<TARGET_FILE_NAME:zemath>")
  set(ZEMATH_PACKAGE_GNU_IMPLIB "$<TARGET_LINKER_FILE_NAME:zemath>")
else()
  set(ZEMATH_PACKAGE_LIBRARY "lib/$<TARGET_FILE_NAME:zemath>")
  set(ZEMATH_PACKAGE_SONAME "$<TARGET_SONAME_FILE_NAME:zemath>")
endif()
include(CMakePackageConfigHelpers)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zemathConfig.cmake.in
               ${CMAKE_BINARY_DIR}/package/zemathConfig.cmake.genex @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package/zemathConfig.cmake
     INPUT ${CMAKE_BINARY_DIR}/package/zemathConfig.cmake.genex)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/zemathConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/zemathConfig.cmake
              ${CMAKE_BINARY_DIR}/package/zemathConfigVersion.cmake
        DESTINATION lib/cmake/zemath)

configure_file(${CMAKE_CURRENT_LIST_DIR}/zemath.pc.in ${CMAKE_BINARY_DIR}/package/zemath.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/zemath.pc DESTINATION lib/pkgconfig)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
