# Floppy images assembled at build time: the demonstration disk (build/demo/demo.adf,
# which run.sh boots when there is no Kickstart image and no df0.adf) and one boot disk
# fixture for every tests/asm/boot_NAME.s (fixtures/boot_NAME.adf, the program as its
# boot block). mkadf writes the images.
add_executable(mkadf demo/mkadf.cpp)

if(NOT JOV_M68K_AS OR NOT JOV_M68K_LD OR NOT JOV_M68K_OBJCOPY)
  message(WARNING "m68k-linux-gnu binutils not found: the demonstration disk is not built")
  return()
endif()

set(JOV_DEMO_DIR ${CMAKE_BINARY_DIR}/demo)
file(MAKE_DIRECTORY ${JOV_DEMO_DIR})
set(JOV_DEMO_ADF ${JOV_DEMO_DIR}/demo.adf)

# The boot block runs wherever a Kickstart loads it; the picture program is linked where
# the boot block loads it, track 1 onward.
jov_m68k_fixture(demo_boot SOURCE ${CMAKE_SOURCE_DIR}/demo/boot.s ORG 0x4000)
jov_m68k_fixture(demo_main SOURCE ${CMAKE_SOURCE_DIR}/demo/main.s ORG 0x20000)
add_custom_command(OUTPUT ${JOV_DEMO_ADF}
  COMMAND mkadf ${JOV_DEMO_ADF} ${JOV_FIXTURE_DIR}/demo_boot.bin
          5632 ${JOV_FIXTURE_DIR}/demo_main.bin
  DEPENDS mkadf ${JOV_FIXTURE_DIR}/demo_boot.bin ${JOV_FIXTURE_DIR}/demo_main.bin
  COMMENT "Writing the demonstration disk"
  VERBATIM)
set(JOV_ADF_OUTPUTS ${JOV_DEMO_ADF})

file(GLOB JOV_BOOT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/asm/boot_*.s)
foreach(src ${JOV_BOOT_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  set(adf ${JOV_FIXTURE_DIR}/${name}.adf)
  add_custom_command(OUTPUT ${adf}
    COMMAND mkadf ${adf} ${JOV_FIXTURE_DIR}/${name}.bin
    DEPENDS mkadf ${JOV_FIXTURE_DIR}/${name}.bin
    COMMENT "Writing boot disk fixture ${name}.adf"
    VERBATIM)
  list(APPEND JOV_ADF_OUTPUTS ${adf})
endforeach()

add_custom_target(jov_demo_disk ALL DEPENDS ${JOV_ADF_OUTPUTS})
add_dependencies(jov_tests jov_demo_disk)
