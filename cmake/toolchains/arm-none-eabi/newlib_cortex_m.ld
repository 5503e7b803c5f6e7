/* The memory of a test program built with newlib for a Cortex-M board of
 * qemu-system-arm (arm-none-eabi.cmake): code, constants and the initial
 * values of .data in the board's code memory at __flash (the vector table
 * first, where the board reads it at reset), .data, .bss, the heap and the
 * stack (at the top) in its RAM at __ram; the four symbols come from the
 * link's --defsym. */
MEMORY {
    flash (rx) : ORIGIN = __flash, LENGTH = __flash_size
    ram (rwx) : ORIGIN = __ram, LENGTH = __ram_size
}
ENTRY(extlog_reset)
SECTIONS {
    .text : {
        KEEP(*(.vectors))
        *(.text .text.*)
        KEEP(*(.init)) KEEP(*(.fini))
        . = ALIGN(4);
        __preinit_array_start = .; KEEP(*(.preinit_array)) __preinit_array_end = .;
        __init_array_start = .; KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array)) __init_array_end = .;
        __fini_array_start = .; KEEP(*(SORT(.fini_array.*))) KEEP(*(.fini_array)) __fini_array_end = .;
        *(.rodata .rodata.*)
    } > flash
    .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > flash
    .ARM.exidx : { __exidx_start = .; *(.ARM.exidx* .gnu.linkonce.armexidx.*) __exidx_end = .; } > flash
    .data : ALIGN(8) { __data_start = .; *(.data .data.*) . = ALIGN(8); __data_end = .; } > ram AT > flash
    __data_source = LOADADDR(.data);
    .bss (NOLOAD) : ALIGN(8) { __bss_start__ = .; *(.bss .bss.* COMMON) . = ALIGN(8); __bss_end__ = .; } > ram
    end = .;
    __end__ = .;
    __stack = ORIGIN(ram) + LENGTH(ram);
}
