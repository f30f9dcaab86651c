# kevo_public_headers(<library> [HEADERS <header>...])
#
# Gives a library an include directory of its own that holds only its public
# headers, so code sees a header only by linking the library that owns it:
# a library that includes "host/application.h" without linking kevo_host no
# longer compiles, however much of that header happens to be inline.
#
# The headers stay where they are; the include directory holds links to them
# under their folder's name, so code still includes "update/semver.h". A
# library's public headers are the headers beside its sources (foo.h for
# foo.cpp) and the header-only ones named after HEADERS, relative to src/.
function(kevo_public_headers library)
  # From this file, not the project: the fuzz project takes in src/ too.
  get_filename_component(src "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src" ABSOLUTE)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  get_target_property(sources ${library} SOURCES)
  get_target_property(source_dir ${library} SOURCE_DIR)
  if(NOT sources)
    set(sources "")
  endif()

  set(headers "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
    if(EXISTS "${header}")
      list(APPEND headers "${header}")
    endif()
  endforeach()
  foreach(header IN LISTS ARG_HEADERS)
    if(NOT IS_ABSOLUTE "${header}")
      set(header "${src}/${header}")
    endif()
    if(NOT EXISTS "${header}")
      message(FATAL_ERROR "${library}: public header ${header} does not exist")
    endif()
    list(APPEND headers "${header}")
  endforeach()

  set(root "${PROJECT_BINARY_DIR}/include/${library}")
  file(REMOVE_RECURSE "${root}")
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH relative "${src}" "${header}")
    if(relative MATCHES "^\\.\\.")
      message(FATAL_ERROR "${library}: public header ${header} lies outside src/")
    endif()
    get_filename_component(folder "${root}/${relative}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(CREATE_LINK "${header}" "${root}/${relative}" SYMBOLIC)
  endforeach()

  get_target_property(type ${library} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${library} INTERFACE "${root}")
  else()
    target_include_directories(${library} PUBLIC "${root}")
  endif()
endfunction()
