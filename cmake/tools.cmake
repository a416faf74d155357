# Test tools: the single-step vector reader and runner, the machine set-up that the
# tests, the tools and the benchmarks share, the machine harness, and the programs
# m68k-run (runs an assembled program) and sst-run (runs vector files).
# The libraries are linked into jov_tests too (see cmake/fixtures.cmake), jovharness
# into jov_bench.
add_library(jovsst STATIC tools/sst_file.cpp)
target_include_directories(jovsst PUBLIC ${CMAKE_SOURCE_DIR})
add_library(jovharness STATIC tools/harness.cpp tools/sst_runner.cpp tools/test_machine.cpp)
target_link_libraries(jovharness PUBLIC jovsst jovcore)

add_executable(m68k-run tools/m68k_run.cpp)
target_link_libraries(m68k-run PRIVATE jovharness)
add_executable(sst-run tools/sst_run.cpp)
target_link_libraries(sst-run PRIVATE jovharness)

