# The entry editor tests run scripts through the engine's test fixture.
target_sources(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine/engine_fixture.cpp)
