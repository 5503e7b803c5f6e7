/* What a test program built with newlib needs besides the C library
 * (arm-none-eabi.cmake beside this directory adds this file to each).
 *
 * Everywhere: getentropy, which newlib 3.3's arc4random and libstdc++'s
 * random_device reference (std::vector's length_error pulls them in) and
 * which its semihosting library (rdimon) lacks: there is no entropy here.
 *
 * On a Cortex-M board of qemu-system-arm, the start: newlib's own
 * (rdimon-crt0) takes its stack from the semihosting call HEAPINFO, which
 * qemu answers with addresses outside these boards' RAM, and has no vector
 * table. Here: the vector table (the initial stack pointer, the reset
 * handler, a handler that stops for every fault), then .data copied and
 * .bss cleared (newlib_cortex_m.ld), the FPU enabled where the build uses
 * one, newlib's semihosting handles and constructors set up, the command
 * line read through semihosting, main, and exit with its status. As with
 * picolibc's start, argv[0] is a fixed name and every word of the command
 * line an argument. (Under qemu-arm, Cortex-R and Cortex-A programs start
 * in rdimon-crt0.) */

#include <errno.h>
#include <stddef.h>

int getentropy(void* buffer, size_t length) {
    (void)buffer;
    (void)length;
    errno = ENOSYS;
    return -1;
}

#if defined(__ARM_ARCH_PROFILE) && __ARM_ARCH_PROFILE == 'M'

#include <stdlib.h>
#include <string.h>

extern char __stack[], __data_source[], __data_start[], __data_end[], __bss_start__[], __bss_end__[];
extern void initialise_monitor_handles(void);
extern void __libc_init_array(void);
extern void __libc_fini_array(void);
extern int main(int argc, char** argv);

void extlog_reset(void);

/* A fault stops the program; qemu's time limit then fails the test. */
static void stop(void) {
    for (;;) {
    }
}

__attribute__((section(".vectors"), used)) void (*const extlog_vector_table[16])(void) = {
    (void (*)(void))__stack, extlog_reset, stop, stop, stop, stop, stop, 0, 0, 0, 0, stop, stop, 0, stop, stop};

/* A semihosting call: BKPT 0xAB on M-profile, operation in r0, its block's
 * address in r1, the result in r0. */
static int semihosting_call(int operation, void* block) {
    register int r0 __asm__("r0") = operation;
    register void* r1 __asm__("r1") = block;
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

enum { sys_get_cmdline = 0x15 };
static char command_line[1024];
static char* arguments[64];

void extlog_reset(void) {
#if defined(__ARM_FP)
    /* CPACR: full access to CP10 and CP11, the FPU. */
    *(volatile unsigned*)0xE000ED88 |= 0xFu << 20;
    __asm__ volatile("dsb\n\tisb" ::: "memory");
#endif
    memcpy(__data_start, __data_source, (size_t)(__data_end - __data_start));
    memset(__bss_start__, 0, (size_t)(__bss_end__ - __bss_start__));
    initialise_monitor_handles();
    __libc_init_array();
    atexit(__libc_fini_array);

    int argc = 0;
    arguments[argc++] = "program";
    struct {
        char* buffer;
        int length;
    } block = {command_line, (int)sizeof command_line - 1};
    if (semihosting_call(sys_get_cmdline, &block) == 0) {
        command_line[block.length] = '\0';
        for (char* word = strtok(command_line, " "); word != NULL && argc < 63; word = strtok(NULL, " "))
            arguments[argc++] = word;
    }
    arguments[argc] = NULL;
    exit(main(argc, arguments));
}

#endif
