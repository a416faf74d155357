# The C workloads built at build time. The integer one (tests/c/workload.c) twice:
# for the 680x0 as two flat binaries, cprog/cprog_68000.bin and cprog/cprog_68020.bin (compiled with
# m68k-linux-gnu-gcc -m68000 or -m68020 -O2 -fno-hosted -nostdlib, started by
# tests/c/crt0.s, laid out by tests/c/link.ld), and for the host into the library
# jovcprog linked into jov_tests. tests/cprog_test.cpp runs the binaries and compares
# their results with the host's. The floating-point one (tests/c/fpu_workload.c)
# for the 68020 with 68881 and for the host (tests/fpu_cprog_test.cpp).

enable_language(C)

set(JOV_CPROG_DIR ${CMAKE_BINARY_DIR}/cprog)
set(JOV_CPROG_SRC ${CMAKE_SOURCE_DIR}/tests/c)
file(MAKE_DIRECTORY ${JOV_CPROG_DIR})

add_library(jovcprog STATIC ${JOV_CPROG_SRC}/workload.c ${JOV_CPROG_SRC}/fpu_workload.c)
# The floating-point workload rounds every operation on its own on the host, as the
# emulated FPU does (no fused multiply-add, no fast-math).
set(JOV_CPROG_FP_FLAGS -ffp-contract=off -fno-fast-math)
set_source_files_properties(${JOV_CPROG_SRC}/fpu_workload.c PROPERTIES
  COMPILE_OPTIONS "${JOV_CPROG_FP_FLAGS}")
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
# The floating-point workload for the 68020 with 68881: cprog/cprog_fpu_68020.bin
# (-fno-math-errno after -fno-fast-math, which turns errno back on: the square root
# is then the FSQRT instruction alone).
set(base ${JOV_CPROG_DIR}/cprog_fpu_68020)
add_custom_command(OUTPUT ${base}.bin
  COMMAND ${JOV_M68K_GCC} -m68020 -m68881 -O2 ${JOV_CPROG_FP_FLAGS} -ffreestanding -nostdlib
          -fno-math-errno -fno-pic -Wall -Wextra -I ${JOV_CPROG_SRC}
          -c -o ${base}_workload.o ${JOV_CPROG_SRC}/fpu_workload.c
  COMMAND ${JOV_M68K_GCC} -m68020 -c -o ${base}_crt0.o ${JOV_CPROG_SRC}/crt0.s
  COMMAND ${JOV_M68K_GCC} -m68020 -nostdlib -static -T ${JOV_CPROG_SRC}/link.ld
          -Wl,--no-warn-rwx-segments,--build-id=none
          -o ${base}.elf ${base}_crt0.o ${base}_workload.o
  COMMAND ${JOV_M68K_OBJCOPY} -O binary ${base}.elf ${base}.bin
  DEPENDS ${JOV_CPROG_SRC}/fpu_workload.c ${JOV_CPROG_SRC}/fpu_workload.h
          ${JOV_CPROG_SRC}/crt0.s ${JOV_CPROG_SRC}/link.ld
  COMMENT "Compiling the floating-point C workload for the 68020 with 68881"
  VERBATIM)
list(APPEND JOV_CPROG_OUTPUTS ${base}.bin)

add_custom_target(jov_cprog ALL DEPENDS ${JOV_CPROG_OUTPUTS})
add_dependencies(jov_tests jov_cprog)
target_compile_definitions(jov_tests PRIVATE JOV_CPROG_BUILT=1)
