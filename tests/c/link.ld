/* Flat binary of the C workload: code and data from 0x1000 in chip RAM, the result
 * area at 0x800 (between the exception vectors and the program), the stack below
 * 0x80000 (the end of the smallest chip RAM). */
OUTPUT_FORMAT("elf32-m68k")
OUTPUT_ARCH(m68k)
ENTRY(_start)

workload_results = 0x800;
__stack_top = 0x80000;

SECTIONS
{
    . = 0x1000;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    . = ALIGN(4);
    __bss_start = .;
    .bss : { *(.bss .bss.*) *(COMMON) }
    . = ALIGN(4);
    __bss_end = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
