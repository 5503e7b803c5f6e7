// Sixteen threads calling __log__D at once on one shared set of inputs get the
// same bits as one thread alone: the unit keeps no state but the batch's
// kernel pointer, chosen on the first call of __log__D_batch, which sixteen
// threads here make at once. The portability matrix
// (tools/scripts/portability_matrix.sh) also runs this under ThreadSanitizer.
// CTest runs each test in a process of its own, so each race is a first call.

#include "encodings.h"
#include "extended_log.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <latch>
#include <random>
#include <thread>
#include <vector>

namespace {

using encodings::bits;
using encodings::from_bits;
using encodings::PairBits;

// Every path: outside the domain (zeros, infinities, negatives, NaNs),
// subnormals, the bands next to 1, and positive encodings over the whole range.
std::vector<double> shared_inputs() {
    constexpr std::uint64_t chosen[] = {0x0000000000000000, 0x8000000000000000, 0x7FF0000000000000,
                                        0xFFF0000000000000, 0xBFF0000000000000, 0x7FF8000000000123,
                                        0x7FF0000000000001, 0x0000000000000001, 0x000FFFFFFFFFFFFF,
                                        0x3FEFF80000000000, 0x3FEFFFFFFFFFFFFF, 0x3FF0000000000001};
    std::vector<double> inputs;
    for (std::uint64_t encoding : chosen) inputs.push_back(from_bits(encoding));
    std::mt19937_64 engine(16);
    while (inputs.size() < 20000) inputs.push_back(from_bits(1 + engine() % 0x7FEFFFFFFFFFFFFF));
    return inputs;
}

constexpr std::size_t thread_count = 16;

TEST(Threads, SixteenAtOnceMatchOneAlone) {
    const std::vector<double> inputs = shared_inputs();
    std::vector<PairBits> alone;
    for (double x : inputs) alone.push_back(bits(__log__D(x)));

    std::vector<std::vector<PairBits>> results(thread_count, std::vector<PairBits>(inputs.size()));
    std::latch start(thread_count);
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < thread_count; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // Each thread starts at its own place in the shared inputs, so
                // that different inputs and the same ones are in flight together.
                const std::size_t offset = t * inputs.size() / thread_count;
                for (std::size_t n = 0; n < inputs.size(); ++n) {
                    const std::size_t i = (offset + n) % inputs.size();
                    results[t][i] = bits(__log__D(inputs[i]));
                }
            });
    }
    for (std::size_t t = 0; t < thread_count; ++t)
        for (std::size_t i = 0; i < inputs.size(); ++i)
            ASSERT_EQ(results[t][i], alone[i]) << "thread " << t << ", x = " << std::hexfloat << inputs[i];
}

// The first calls of __log__D_batch, all at once: each thread's results are
// __log__D's, bit for bit, whichever thread chose the kernel.
TEST(Threads, SixteenFirstBatchCallsAtOnce) {
    const std::vector<double> inputs = shared_inputs();
    std::vector<std::vector<DoublePair>> results(thread_count, std::vector<DoublePair>(inputs.size()));
    std::latch start(thread_count);
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < thread_count; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                __log__D_batch(inputs.data(), results[t].data(), inputs.size());
            });
    }
    for (std::size_t t = 0; t < thread_count; ++t)
        for (std::size_t i = 0; i < inputs.size(); ++i)
            ASSERT_EQ(bits(results[t][i]), bits(__log__D(inputs[i])))
                << "thread " << t << ", x = " << std::hexfloat << inputs[i];
}

}  // namespace
