# tv_strict_warnings(target...): the warnings beyond -Wall -Wextra that the
# tree holds to, on the sources of each target (errors too when TV_WERROR is
# on). Left out on purpose: -Wnull-dereference (g++ warns only when
# optimising, and then about paths it cannot rule out), -Wuseless-cast (a
# cast to int64_t or nfds_t is useless on one host and needed on another),
# -Wlogical-op (EAGAIN || EWOULDBLOCK), clang's -Wcomma (the comma in a for
# loop's step).
set(TV_STRICT_WARNINGS
  -Wshadow -Wconversion -Wsign-conversion -Wdouble-promotion
  -Wold-style-cast -Wcast-qual -Wnon-virtual-dtor -Woverloaded-virtual
  -Wzero-as-null-pointer-constant -Wextra-semi -Wpedantic -Wundef -Wformat=2
  -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND TV_STRICT_WARNINGS -Wmissing-declarations -Wduplicated-cond -Wduplicated-branches)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang's -Wshadow leaves out what g++'s covers (fields, lambda parameters).
  list(APPEND TV_STRICT_WARNINGS -Wshadow-all -Wmissing-prototypes -Wunreachable-code)
endif()

function(tv_strict_warnings)
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${TV_STRICT_WARNINGS}>)
    endif()
  endforeach()
endfunction()
