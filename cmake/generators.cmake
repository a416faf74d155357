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
set(JOV_HANDLER_SOURCES "")
foreach(part 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f
             10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f)
  list(APPEND JOV_HANDLER_SOURCES ${JOV_GENERATED_DIR}/cpu_handlers_${part}.cpp)
endforeach()
set(JOV_TABLE_SOURCE ${JOV_GENERATED_DIR}/cpu_tables.cpp)

add_custom_command(
  OUTPUT ${JOV_HANDLER_SOURCES} ${JOV_TABLE_SOURCE} ${JOV_GENERATED_DIR}/cpu_handlers.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${JOV_GENERATED_DIR}
  COMMAND jov_gen ${JOV_GENERATED_DIR}
  DEPENDS jov_gen
  COMMENT "Generating instruction handlers"
  VERBATIM)

list(APPEND JOV_GENERATED_SOURCES ${JOV_HANDLER_SOURCES} ${JOV_TABLE_SOURCE})

# The handlers store the five flags one by one; vectorising those stores costs
# more instructions than it saves (a gcc option).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${JOV_HANDLER_SOURCES} PROPERTIES COMPILE_OPTIONS "-fno-tree-slp-vectorize")
endif()
