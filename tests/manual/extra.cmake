# The manual's tests read the printed manual and the man page the build makes.
if(TARGET manual)
  add_dependencies(test_${area} manual)
endif()
