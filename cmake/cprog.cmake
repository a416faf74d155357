# The C workload (tests/c/workload.c) built twice at build time: for the 680x0 as two
# flat binaries, cprog/cprog_68000.bin and cprog/cprog_68020.bin (compiled with
# m68k-linux-gnu-gcc -m68000 or -m68020 -O2 -fno-hosted -nostdlib, started by
# tests/c/crt0.s, laid out by tests/c/link.ld), and for the host into the library
# jovcprog linked into jov_tests. tests/cprog_test.cpp runs the binaries and compares
# their results with the host's.

enable_language(C)

set(JOV_CPROG_DIR ${CMAKE_BINARY_DIR}/cprog)
set(JOV_CPROG_SRC ${CMAKE_SOURCE_DIR}/tests/c)
file(MAKE_DIRECTORY ${JOV_CPROG_DIR})

add_library(jovcprog STATIC ${JOV_CPROG_SRC}/workload.c)
target_include_directories(jovcprog PUBLIC ${JOV_CPROG_SRC})
target_link_libraries(jov_tests PRIVATE jovcprog)

find_program(JOV_M68K_GCC m68k-linux-gnu-gcc)
if(NOT JOV_M68K_OBJCOPY)
  find_program(JOV_M68K_OBJCOPY m68k-linux-gnu-objcopy)
endif()
if(NOT JOV_M68K_GCC OR NOT JOV_M68K_OBJCOPY)
  message(WARNING "m68k-linux-gnu-gcc not found: the C workload binaries are not built "
                  "(run scripts/setup.sh)")
  return()
endif()

set(JOV_CPROG_OUTPUTS "")
foreach(cpu 68000 68020)
  set(base ${JOV_CPROG_DIR}/cprog_${cpu})
  add_custom_command(OUTPUT ${base}.bin
    COMMAND ${JOV_M68K_GCC} -m${cpu} -O2 -fno-hosted -nostdlib -fno-pic
            -Wall -Wextra -I ${JOV_CPROG_SRC}
            -c -o ${base}_workload.o ${JOV_CPROG_SRC}/workload.c
    COMMAND ${JOV_M68K_GCC} -m${cpu} -c -o ${base}_crt0.o ${JOV_CPROG_SRC}/crt0.s
    COMMAND ${JOV_M68K_GCC} -m${cpu} -nostdlib -static -T ${JOV_CPROG_SRC}/link.ld
            -Wl,--no-warn-rwx-segments,--build-id=none
            -o ${base}.elf ${base}_crt0.o ${base}_workload.o
    COMMAND ${JOV_M68K_OBJCOPY} -O binary ${base}.elf ${base}.bin
    DEPENDS ${JOV_CPROG_SRC}/workload.c ${JOV_CPROG_SRC}/workload.h
            ${JOV_CPROG_SRC}/crt0.s ${JOV_CPROG_SRC}/link.ld
    COMMENT "Compiling the C workload for the ${cpu}"
    VERBATIM)
  list(APPEND JOV_CPROG_OUTPUTS ${base}.bin)
endforeach()
add_custom_target(jov_cprog ALL DEPENDS ${JOV_CPROG_OUTPUTS})
add_dependencies(jov_tests jov_cprog)
target_compile_definitions(jov_tests PRIVATE JOV_CPROG_BUILT=1)
