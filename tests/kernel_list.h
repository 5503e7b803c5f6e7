// kernel_list.h: the batch kernels of this build, for the tests that drive
// them one by one (tests/batch_test.cpp, tests/batch_lanes_test.cpp,
// tests/kernel_boundaries_test.cpp) and the proof's scripts run in binary64
// (tools/proof/scripts_in_binary64.cpp): each by the name
// kernels_of_this_cpu() gives it, with its lanes, its whole batch, whether
// this CPU runs it and, where it does not, why; and a test's work on the
// vectors of a kernel, compiled for the kernel's instruction set as the
// kernel is. Include extended_log_batch.cpp first: the kernels are private
// to the unit. A build without vector kernels (EXTLOG_VECTOR_KERNELS) has
// none: its batch loops over the scalar routine.
#ifndef EXTLOG_TESTS_KERNEL_LIST_H
#define EXTLOG_TESTS_KERNEL_LIST_H

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace kernel_list {

// Why a kernel of this build does not run on this machine.
inline std::string not_here(const std::string& kernel) {
    return "the " + kernel +
           " kernel does not run here: this CPU lacks its instructions, or its operating system does not save their"
           " registers (CPUID and XCR0)";
}

struct Kernel {
    const char* name;
    std::size_t lanes;
    void (*run)(const double*, DoublePair*, std::size_t);  // the batch through this kernel alone
    bool runs_here;
};

#if defined(EXTLOG_VECTOR_KERNELS)

// Work::of<Real> (static, [[gnu::always_inline]]) of a signature
// Result(Arguments...), for each lane type, in a function compiled for the
// instruction set of the kernels of that type.
template <class Work, class Signature>
struct Compiled;
template <class Work, class Result, class... Arguments>
struct Compiled<Work, Result(Arguments...)> {
    static Result two_lanes(Arguments... arguments) { return Work::template of<extlog::TwoLanes>(arguments...); }
#if defined(__x86_64__)
    EXTLOG_AVX2_KERNEL_TARGET static Result four_lanes(Arguments... arguments) {
        return Work::template of<extlog::FourLanes>(arguments...);
    }
    EXTLOG_AVX512_KERNEL_TARGET static Result eight_lanes(Arguments... arguments) {
        return Work::template of<extlog::EightLanes>(arguments...);
    }
#endif
};

// The kernels of this build by name, the widest first, each with its lanes
// and Work::of for them.
template <class Signature>
struct Width {
    const char* name;
    std::size_t lanes;
    Signature* work;
};
template <class Work, class Signature>
std::vector<Width<Signature>> widths() {
    using On = Compiled<Work, Signature>;
#if defined(__x86_64__)
    return {{"avx512", extlog::lane_count<extlog::EightLanes>, On::eight_lanes},
            {"avx2", extlog::lane_count<extlog::FourLanes>, On::four_lanes},
            {"sse2", extlog::lane_count<extlog::TwoLanes>, On::two_lanes}};
#else
    return {{"neon", extlog::lane_count<extlog::TwoLanes>, On::two_lanes}};
#endif
}

// No work: the names and lanes alone.
struct NoWork {
    using Signature = void();
    template <extlog::Lanes Real>
    static void of() {}
};

// The kernels of kernels_of_this_cpu() that widths() names, in its order.
// (kernel_boundaries_test checks that it names every one.)
inline std::vector<Kernel> kernels_of_this_build() {
    std::vector<Kernel> kernels;
    for (const extlog::NamedKernel& named : extlog::kernels_of_this_cpu())
        for (const auto& width : widths<NoWork, NoWork::Signature>())
            if (std::strcmp(width.name, named.name) == 0)
                kernels.push_back({named.name, width.lanes, named.run, named.runs_here});
    return kernels;
}

// Work::of for the kernel's lane type, compiled for its instruction set.
template <class Work, class Signature = typename Work::Signature>
Signature* compiled_for(const Kernel& kernel) {
    for (const auto& width : widths<Work, Signature>())
        if (std::strcmp(width.name, kernel.name) == 0) return width.work;
    return nullptr;
}

#else

inline std::vector<Kernel> kernels_of_this_build() { return {}; }

#endif

}  // namespace kernel_list

#endif  // EXTLOG_TESTS_KERNEL_LIST_H
