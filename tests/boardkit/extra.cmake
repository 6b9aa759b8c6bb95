# The man page test reads the pages the build makes from the programs' help.
if(TARGET man_pages)
  add_dependencies(test_${area} man_pages)
endif()
