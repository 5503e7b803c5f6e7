// lane_classes.h: the classes of lanes a batch is tested with, each of
// which takes a path of its own through a kernel: near 1 (the band
// [1 - 2^-9, 1 + 2^-8), where the steps take the series of ln(y/F) alone),
// far from 1 (the other positive normal numbers), subnormal (the kernels'
// route with subnormal lanes), and outside the domain (zeros, negative
// numbers, infinities, NaNs: the vector goes to the scalar routine). The
// tests that place inputs among lanes of each class (tests/batch_promises.h,
// tests/kernel_boundaries_test.cpp, tests/batch_test.cpp,
// tools/proof/scripts_in_binary64.cpp) and that check the kernels' own
// classes of lanes take them from here. Plain C++, for every target.
#ifndef EXTLOG_TESTS_LANE_CLASSES_H
#define EXTLOG_TESTS_LANE_CLASSES_H

#include "encodings.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace lane_classes {

// Outside the domain last: the classes before it are those of the positive
// finite numbers.
enum LaneClass : std::size_t { near_one, far_from_one, subnormal, outside_the_domain, class_count };
constexpr const char* class_names[class_count] = {"near 1", "far from 1", "subnormal", "outside the domain"};

// The class of x, told apart by value, not by encoding as the kernels do.
constexpr LaneClass class_of(double x) {
    if (!(x > 0) || x == std::numeric_limits<double>::infinity()) return outside_the_domain;
    if (x < 0x1p-1022) return subnormal;
    if (x >= 1 - 0x1p-9 && x < 1 + 0x1p-8) return near_one;
    return far_from_one;
}
constexpr bool is_positive_normal(LaneClass c) { return c == near_one || c == far_from_one; }

// Values of each class, as encodings. Near 1, the band's ends and values
// inside it: 1 - 2^-9, 1 + 2^-8 - 2^-52 and, between, 1, its neighbours and
// 1 + 2^-9. Far from 1, the encodings next to those ends outside the band,
// the ends of the normal range, pi and 1/3. Subnormal, both ends, 2^-1023 and
// one of no pattern.
constexpr std::uint64_t near_one_values[] = {0x3FF0000000000000, 0x3FEFF00000000000, 0x3FF00FFFFFFFFFFF,
                                             0x3FF0000000000001, 0x3FEFFFFFFFFFFFFF, 0x3FF0080000000000};
constexpr std::uint64_t far_from_one_values[] = {0x3FF0100000000000, 0x3FEFEFFFFFFFFFFF, 0x0010000000000000,
                                                 0x7FEFFFFFFFFFFFFF, 0x400921FB54442D18, 0x3FD5555555555555};
constexpr std::uint64_t subnormal_values[] = {0x0000000000000001, 0x000FFFFFFFFFFFFF, 0x0008000000000000,
                                              0x0000000123456789};
// Every kind of value outside (0, +inf).
constexpr std::uint64_t outside_the_domain_values[] = {
    0x0000000000000000, 0x8000000000000000,  // +0, -0
    0x7FF0000000000000, 0xFFF0000000000000,  // +inf, -inf
    0x7FF8000000000000, 0xFFF8000000000123,  // quiet NaNs
    0x7FF0000000000001, 0xFFF7FFFFFFFFFFFF,  // signalling NaNs (quiet ones in MIPS's legacy encoding)
    0xBFF0000000000000, 0x8010000000000000,  // -1, -(least normal)
    0xFFEFFFFFFFFFFFFF,                      // -(largest finite)
    0x8000000000000001, 0x800FFFFFFFFFFFFF,  // -(least subnormal), -(largest subnormal)
};
constexpr std::span<const std::uint64_t> values_of_class[class_count] = {
    near_one_values, far_from_one_values, subnormal_values, outside_the_domain_values};

constexpr bool every_value_of_its_class() {
    for (std::size_t c = 0; c < class_count; ++c) {
        if (values_of_class[c].empty()) return false;
        for (const std::uint64_t value : values_of_class[c])
            if (class_of(encodings::from_bits(value)) != c) return false;
    }
    return true;
}
static_assert(every_value_of_its_class(), "each class has values, and each is of its class");

}  // namespace lane_classes

#endif  // EXTLOG_TESTS_LANE_CLASSES_H
