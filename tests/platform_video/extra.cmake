# The console probe: a small program that draws with the tty console and
# reports the BIOS key words it reads, for the tests that drive it in tmux.
add_executable(tv_console_probe ${CMAKE_CURRENT_LIST_DIR}/probe/console_probe.cpp)
target_link_libraries(tv_console_probe PRIVATE tv_platform)
add_dependencies(test_${area} tv_console_probe)
target_compile_definitions(test_${area} PRIVATE TV_CONSOLE_PROBE="$<TARGET_FILE:tv_console_probe>")
# libvterm renders what the tty backend writes, in-process.
pkg_check_modules(TVPV_VTERM REQUIRED IMPORTED_TARGET vterm)
target_link_libraries(test_${area} PRIVATE PkgConfig::TVPV_VTERM)
