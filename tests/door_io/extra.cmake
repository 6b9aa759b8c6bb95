# The local screen is compared with a real terminal emulator's rendering.
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
target_link_libraries(test_${area} PRIVATE PkgConfig::VTERM)
