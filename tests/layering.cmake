# Checks that dependencies point one way: every quoted include of every source
# and header, folder by folder, against what that folder may use.
#   cmake -DSOURCE_DIR=<tree> -DGENERATED_DIR=<build>/generated -P layering.cmake
#
# An include resolves as the build resolves it: a bare name in the including
# file's own folder, then in include/, then among the generated headers; a
# path with a folder ("platform/x87.h") names that folder of the tree. What
# resolves nowhere fails too.
cmake_minimum_required(VERSION 3.23)

# What each folder may use besides itself. The layers, lowest first, each
# with every layer below it and the public header; the host side with the
# public header and the host kit alone; tests, benchmark and fuzz targets with
# everything. The public header and the generated headers go together: what
# may use one may use the other.
set(uses_include "")
set(uses_platform include)
set(uses_core platform include)
set(uses_calc core platform include)
set(uses_boundary calc core platform include resources)
set(uses_resources include)
set(uses_host include)
set(uses_tools include host)
set(uses_bindings include host)
set(uses_doc include) # the README's example hosts
set(uses_tests *)
set(uses_bench *)
set(uses_fuzz *)

set(source_globs *.h *.hpp *.c *.cc *.cpp *.S *.s *.rc *.in)

function(describe_rule folder out)
  set(allowed ${folder} ${uses_${folder}})
  if("*" IN_LIST allowed)
    set(${out} "${folder}/ may use every folder" PARENT_SCOPE)
    return()
  endif()
  list(TRANSFORM allowed APPEND "/")
  if(include/ IN_LIST allowed)
    list(APPEND allowed "the generated headers")
  endif()
  list(JOIN allowed ", " text)
  set(${out} "${folder}/ may use ${text}" PARENT_SCOPE)
endfunction()

set(failures "")
set(checked 0)
file(GLOB folders RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES true ${SOURCE_DIR}/*)
foreach(folder IN LISTS folders)
  # The build trees inside the checkout and the hidden folders hold no sources of ours.
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder} OR folder STREQUAL "build" OR folder MATCHES "^\\.")
    continue()
  endif()
  set(globs ${source_globs})
  list(TRANSFORM globs PREPEND ${SOURCE_DIR}/${folder}/)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${globs})
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    if(NOT lines)
      continue()
    endif()
    if(NOT DEFINED uses_${folder})
      list(APPEND failures "${file}: no rule says what ${folder}/ may use")
      continue()
    endif()
    describe_rule(${folder} rule)
    get_filename_component(own_dir ${file} DIRECTORY)
    foreach(line IN LISTS lines)
      string(REGEX MATCH "\"([^\"]*)\"" _ "${line}")
      set(name "${CMAKE_MATCH_1}")
      math(EXPR checked "${checked} + 1")

      # Where the name resolves: the folder it names, or "" for nowhere.
      set(target "")
      if(name MATCHES "^([^/]+)/")
        set(first "${CMAKE_MATCH_1}")
        if(NOT first MATCHES "^\\.\\.?$" AND EXISTS ${SOURCE_DIR}/${name})
          set(target ${first})
        endif()
      elseif(EXISTS ${SOURCE_DIR}/${own_dir}/${name})
        set(target ${folder})
      elseif(EXISTS ${SOURCE_DIR}/include/${name})
        set(target include)
      elseif(EXISTS ${GENERATED_DIR}/${name})
        set(target generated)
      endif()

      if(target STREQUAL "")
        list(APPEND failures "${file} includes \"${name}\", which names no file of the tree, of include/ or of the generated headers")
        continue()
      endif()
      set(allowed ${folder} ${uses_${folder}})
      if(include IN_LIST allowed)
        list(APPEND allowed generated)
      endif()
      if(NOT "*" IN_LIST allowed AND NOT target IN_LIST allowed)
        list(APPEND failures "${file} includes \"${name}\" (${target}/): ${rule}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "includes against the layering:\n  ${text}")
endif()
message(STATUS "${checked} quoted includes follow the layering")
