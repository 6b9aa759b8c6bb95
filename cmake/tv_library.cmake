# tv_expose(target dir): the headers of dir (a folder of the source tree)
# become visible to target and to whatever links it, as "dir/name.h". Each
# library gets an include root of its own under the build tree holding only
# its folder, so a library cannot include the headers of a layer it does not
# link.
function(tv_expose target dir)
  string(REPLACE "/" "_" tag ${target})
  set(root ${CMAKE_BINARY_DIR}/include/${tag})
  get_filename_component(parent ${root}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# tv_library(name dir [EXCLUDE file...]): a static library of every .cpp file
# directly in dir, exposing dir's headers (tv_expose), built with the stricter
# warnings (tv_strict_warnings). A folder without
# sources is no library to build: it stays an interface target, so what
# links it still configures.
function(tv_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${dir}/${ex})
  endforeach()
  if(NOT srcs)
    add_library(${name} INTERFACE)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  tv_expose(${name} ${dir})
  tv_strict_warnings(${name})
endfunction()
