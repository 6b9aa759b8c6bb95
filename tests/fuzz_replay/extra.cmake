# The fuzz targets, built into this test program with their entry points
# renamed, so the seed corpus and every crash reproducer replay here.
set(fuzz_dir ${CMAKE_SOURCE_DIR}/fuzz)
target_sources(test_${area} PRIVATE ${fuzz_dir}/fuzz_support.cpp)
foreach(t script pcboard_files line dbase)
  target_sources(test_${area} PRIVATE ${fuzz_dir}/${t}_fuzz.cpp)
  set_source_files_properties(${fuzz_dir}/${t}_fuzz.cpp PROPERTIES COMPILE_DEFINITIONS
    "LLVMFuzzerTestOneInput=FuzzOne_${t};LLVMFuzzerInitialize=FuzzInit_${t}")
endforeach()
target_compile_definitions(test_${area} PRIVATE TV_FUZZ_DIR="${fuzz_dir}")
