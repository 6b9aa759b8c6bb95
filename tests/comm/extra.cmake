# The end-to-end tests drive a small door program through a real telnet
# client and a PTY pair.
add_executable(comm_door_probe ${d}/probe/door_probe.cpp)
target_link_libraries(comm_door_probe PRIVATE tv_statements tv_tools tv_pagemill)
target_include_directories(comm_door_probe PRIVATE ${CMAKE_SOURCE_DIR})
add_dependencies(test_${area} comm_door_probe)
target_compile_definitions(test_${area} PRIVATE COMM_DOOR_PROBE="$<TARGET_FILE:comm_door_probe>")
