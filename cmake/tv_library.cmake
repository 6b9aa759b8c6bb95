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
# directly in dir, exposing dir's headers (tv_expose). A folder that has no
# sources yet gets an empty placeholder, so the tree builds while subsystems
# are added one by one.
function(tv_library name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${dir}/${ex})
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_BINARY_DIR}/stubs/${name}_empty.cpp)
    file(WRITE ${stub} "// placeholder: ${dir} has no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  tv_expose(${name} ${dir})
endfunction()
