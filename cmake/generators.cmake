# Build-time generators.
#
# jov_gen (gen/) writes the instruction handlers and the five static handler tables
# into ${CMAKE_BINARY_DIR}/generated. It is rebuilt when gen/ or the
# instruction-pattern header changes (ordinary dependencies of the executable), and
# the outputs are regenerated whenever the executable changes.

file(GLOB JOV_GEN_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/gen/*.cpp ${CMAKE_SOURCE_DIR}/gen/families/*.cpp)
add_executable(jov_gen ${JOV_GEN_SOURCES})
target_include_directories(jov_gen PRIVATE ${CMAKE_SOURCE_DIR})

set(JOV_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# Number of cpu_handlers_NN.cpp files (NN: two lower-case hex digits, 00 up), each
# with an equal range of opcodes; jov_gen takes it on its command line.
set(JOV_HANDLER_FILE_COUNT 32)
set(JOV_HANDLER_SOURCES "")
math(EXPR last_part "${JOV_HANDLER_FILE_COUNT} - 1")
foreach(index RANGE ${last_part})
  math(EXPR part "${index}" OUTPUT_FORMAT HEXADECIMAL)  # 0x..
  string(SUBSTRING ${part} 2 -1 part)
  string(TOLOWER ${part} part)
  if(index LESS 16)
    set(part "0${part}")
  endif()
  list(APPEND JOV_HANDLER_SOURCES ${JOV_GENERATED_DIR}/cpu_handlers_${part}.cpp)
endforeach()
# The compatible 68000 set (handlers op_XXXX_c) has a file of its own.
list(APPEND JOV_HANDLER_SOURCES ${JOV_GENERATED_DIR}/cpu_handlers_compat.cpp)
set(JOV_TABLE_SOURCE ${JOV_GENERATED_DIR}/cpu_tables.cpp)

add_custom_command(
  OUTPUT ${JOV_HANDLER_SOURCES} ${JOV_TABLE_SOURCE} ${JOV_GENERATED_DIR}/cpu_handlers.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${JOV_GENERATED_DIR}
  COMMAND jov_gen ${JOV_GENERATED_DIR} ${JOV_HANDLER_FILE_COUNT}
  DEPENDS jov_gen
  COMMENT "Generating instruction handlers"
  VERBATIM)

# jov_gen's command line: any file count from 1 to 256 is taken (1: every handler in
# cpu_handlers_00.cpp); counts whose files could not be named by two hex digits,
# and text that is no number, are refused.
set(JOV_GEN_TEST_DIR ${CMAKE_BINARY_DIR}/jov_gen_test)
file(MAKE_DIRECTORY ${JOV_GEN_TEST_DIR})
add_test(NAME jov_gen.one_file COMMAND jov_gen ${JOV_GEN_TEST_DIR} 1)
foreach(count 0 257 32x)
  add_test(NAME jov_gen.refuses_file_count_${count} COMMAND jov_gen ${JOV_GEN_TEST_DIR} ${count})
  set_tests_properties(jov_gen.refuses_file_count_${count} PROPERTIES WILL_FAIL TRUE)
endforeach()

list(APPEND JOV_GENERATED_SOURCES ${JOV_HANDLER_SOURCES} ${JOV_TABLE_SOURCE})

# The handlers store the five flags one by one; vectorising those stores costs
# more instructions than it saves (a gcc option).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${JOV_HANDLER_SOURCES} PROPERTIES COMPILE_OPTIONS "-fno-tree-slp-vectorize")
endif()

# The FPU computes with host doubles: every operation rounds on its own (no fused
# multiply-add), and nothing may assume finite values or ignore signed zeros.
set_source_files_properties(${CMAKE_SOURCE_DIR}/cpu/fpu.cpp PROPERTIES
  COMPILE_OPTIONS "-ffp-contract=off;-fno-fast-math")

# jov_blitgen (gen/blitter/) writes the blitter's minterm functions and their two
# tables into ${JOV_GENERATED_DIR}/blitfuncs.cpp.
add_executable(jov_blitgen ${CMAKE_SOURCE_DIR}/gen/blitter/blitfuncs_gen.cpp)
set(JOV_BLITFUNCS_SOURCE ${JOV_GENERATED_DIR}/blitfuncs.cpp)
add_custom_command(
  OUTPUT ${JOV_BLITFUNCS_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${JOV_GENERATED_DIR}
  COMMAND jov_blitgen ${JOV_GENERATED_DIR}
  DEPENDS jov_blitgen
  COMMENT "Generating blitter minterm functions"
  VERBATIM)
list(APPEND JOV_GENERATED_SOURCES ${JOV_BLITFUNCS_SOURCE})
