# libFuzzer targets (JOV_FUZZ=ON, clang): every tests/fuzz/NAME.cpp becomes the program
# fuzz_NAME, linked with the fuzzer's runtime, the instrumented jovcore and the machine
# set-up of the tools (jovharness). Each has its seed corpus in tests/fuzz/corpus/NAME/;
# scripts/fuzz.sh NAME SECONDS runs one. The target jov_fuzzers builds them all.

if(NOT JOV_FUZZ)
  return()
endif()

file(GLOB JOV_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
add_custom_target(jov_fuzzers)
foreach(src ${JOV_FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(fuzz_${name} ${src})
  target_link_libraries(fuzz_${name} PRIVATE jovharness)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(jov_fuzzers fuzz_${name})
endforeach()
