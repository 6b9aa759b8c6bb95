# The screen statement tests run scripts through the engine's test fixture.
target_sources(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine/engine_fixture.cpp)
# Whole runs of tolvane use the engine runs' board and caller line.
target_sources(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine_runs/door_run.cpp)
