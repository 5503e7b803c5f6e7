// kernel_not_here.h: why the tests of a batch kernel are skipped on this
// machine, for each test that drives the kernels one by one
// (kernels_of_this_cpu() reports which run here).
#ifndef EXTLOG_TESTS_KERNEL_NOT_HERE_H
#define EXTLOG_TESTS_KERNEL_NOT_HERE_H

#include <string>

inline std::string kernel_not_here(const std::string& kernel) {
    return "the " + kernel +
           " kernel does not run here: this CPU lacks its instructions, or its operating system does not save their"
           " registers (CPUID and XCR0)";
}

#endif
