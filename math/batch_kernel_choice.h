// batch_kernel_choice.h: for the tests and the benchmark only (not
// installed, and hidden in the shared library): makes __log__D_batch use one
// of this build's kernels from now on, by name ("avx512", "avx2" or "sse2" on
// x86-64, "neon" on AArch64), if this CPU runs it, so that a CPU measures and
// tests every kernel it can run, not only the one it would choose. An empty
// name gives the choice back to the CPU. False, and nothing changed, where
// this build or this CPU has no such kernel.

#ifndef EXTLOG_BATCH_KERNEL_CHOICE_H
#define EXTLOG_BATCH_KERNEL_CHOICE_H

namespace extlog {

#if defined(__GNUC__)
__attribute__((visibility("hidden")))
#endif
bool force_batch_kernel(const char* name);

}  // namespace extlog

#endif  // EXTLOG_BATCH_KERNEL_CHOICE_H
