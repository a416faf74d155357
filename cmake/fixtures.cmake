# Assembled 680x0 test programs and ROM images, built at build time into
# ${CMAKE_BINARY_DIR}/fixtures/ so that the tests can load them.
#
# Every tests/asm/NAME.s becomes fixtures/NAME.bin. A line of the form
#     | fixture: CPU 68020 ORG 0x2000 ROM
# among the first ten lines of the source passes its words to jov_m68k_fixture:
#     jov_m68k_fixture(NAME [SOURCE file.s] [CPU 68000|68010|68020] [ORG address] [ROM])
# CPU picks the assembler's instruction set (default 68000). ORG is the address the
# program is linked at (default 0x1000; 0xF80000 with ROM). ROM also builds
# fixtures/NAME.rom, a 512 KB image with its checksum fixed up by mkrom.
# Sources may .include files from tests/asm/.
#
# Every single-step vector file of JOV_SST_DIR runs through sst-run as one CTest test
# (sst.68000.NAME); documented differences go to tests/sst_differences.txt.

set(JOV_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)
file(MAKE_DIRECTORY ${JOV_FIXTURE_DIR})

find_program(JOV_M68K_AS m68k-linux-gnu-as)
find_program(JOV_M68K_LD m68k-linux-gnu-ld)
find_program(JOV_M68K_OBJCOPY m68k-linux-gnu-objcopy)

add_executable(mkrom tools/mkrom.cpp)
target_include_directories(mkrom PRIVATE ${CMAKE_SOURCE_DIR})

file(GLOB JOV_ASM_INCLUDES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/asm/*.i)

function(jov_m68k_fixture name)
  cmake_parse_arguments(F "ROM" "SOURCE;CPU;ORG" "" ${ARGN})
  if(F_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "jov_m68k_fixture(${name}): unknown arguments ${F_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT F_SOURCE)
    set(F_SOURCE ${CMAKE_SOURCE_DIR}/tests/asm/${name}.s)
  endif()
  if(NOT F_CPU)
    set(F_CPU 68000)
  endif()
  if(NOT F_CPU MATCHES "^(68000|68010|68020)$")
    message(FATAL_ERROR "jov_m68k_fixture(${name}): CPU must be 68000, 68010 or 68020")
  endif()
  if(NOT F_ORG)
    if(F_ROM)
      set(F_ORG 0xF80000)
    else()
      set(F_ORG 0x1000)
    endif()
  endif()
  if(NOT JOV_M68K_AS OR NOT JOV_M68K_LD OR NOT JOV_M68K_OBJCOPY)
    message(WARNING "m68k-linux-gnu binutils not found: fixture ${name} is not built "
                    "(run scripts/setup.sh)")
    return()
  endif()
  set(obj ${JOV_FIXTURE_DIR}/${name}.o)
  set(elf ${JOV_FIXTURE_DIR}/${name}.elf)
  set(bin ${JOV_FIXTURE_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${bin}
    COMMAND ${JOV_M68K_AS} -m${F_CPU} --register-prefix-optional
            -I ${CMAKE_SOURCE_DIR}/tests/asm -o ${obj} ${F_SOURCE}
    COMMAND ${JOV_M68K_LD} -N -e 0 --no-warn-rwx-segments -Ttext=${F_ORG} -o ${elf} ${obj}
    COMMAND ${JOV_M68K_OBJCOPY} -O binary ${elf} ${bin}
    DEPENDS ${F_SOURCE} ${JOV_ASM_INCLUDES}
    COMMENT "Assembling fixture ${name}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY JOV_FIXTURE_OUTPUTS ${bin})
  if(F_ROM)
    set(rom ${JOV_FIXTURE_DIR}/${name}.rom)
    add_custom_command(OUTPUT ${rom}
      COMMAND mkrom ${bin} ${rom}
      DEPENDS ${bin} mkrom
      COMMENT "Building ROM image ${name}.rom"
      VERBATIM)
    set_property(GLOBAL APPEND PROPERTY JOV_FIXTURE_OUTPUTS ${rom})
    # The fixture step itself: the image verifies as the ROM loader checks it.
    add_test(NAME fixtures.rom_checksum.${name} COMMAND mkrom --check ${rom})
  endif()
endfunction()

file(GLOB JOV_ASM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/asm/*.s)
foreach(src ${JOV_ASM_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  # The directive line is read at configure time: re-run CMake when the source changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
  file(STRINGS ${src} directive LIMIT_COUNT 10 REGEX "^[|#][ \t]*fixture:")
  set(args "")
  if(directive)
    list(GET directive 0 directive)
    string(REGEX REPLACE "^[|#][ \t]*fixture:" "" directive "${directive}")
    separate_arguments(args UNIX_COMMAND "${directive}")
  endif()
  jov_m68k_fixture(${name} SOURCE ${src} ${args})
endforeach()

get_property(JOV_FIXTURE_OUTPUTS GLOBAL PROPERTY JOV_FIXTURE_OUTPUTS)
add_custom_target(jov_fixtures ALL DEPENDS ${JOV_FIXTURE_OUTPUTS})
add_dependencies(jov_tests jov_fixtures)
foreach(lib jovharness jovsst)
  if(TARGET ${lib})
    target_link_libraries(jov_tests PRIVATE ${lib})
  endif()
endforeach()
foreach(tool m68k-run sst-run)
  if(TARGET ${tool})
    add_dependencies(jov_tests ${tool})
  endif()
endforeach()

# Single-step vectors: one CTest test per file, run against the 68000 table, with the
# documented differences (cases the emulator answers otherwise on purpose).
set(JOV_SST_DIR "${CMAKE_SOURCE_DIR}/../shared/cpu-tests/68000" CACHE PATH
    "Directory of the single-step 68000 vectors")
file(GLOB JOV_SST_68000_FILES CONFIGURE_DEPENDS ${JOV_SST_DIR}/*.json.bin)
if(TARGET sst-run AND JOV_SST_68000_FILES)
  foreach(path ${JOV_SST_68000_FILES})
    get_filename_component(file ${path} NAME)
    string(REPLACE ".json.bin" "" f ${file})
    add_test(NAME sst.68000.${f}
             COMMAND sst-run --cpu 68000 --show 3
                     --differences ${CMAKE_SOURCE_DIR}/tests/sst_differences.txt ${path})
    set_tests_properties(sst.68000.${f} PROPERTIES TIMEOUT 300)
    # The compatible 68000 table, with its own differences on top of the shared ones.
    add_test(NAME sst.68000c.${f}
             COMMAND sst-run --cpu 68000 --compatible --show 3
                     --differences ${CMAKE_SOURCE_DIR}/tests/sst_differences.txt
                     --differences ${CMAKE_SOURCE_DIR}/tests/sst_compat_differences.txt ${path})
    set_tests_properties(sst.68000c.${f} PROPERTIES TIMEOUT 300)
  endforeach()
else()
  message(STATUS "No single-step vectors in ${JOV_SST_DIR}: their tests are left out")
endif()
