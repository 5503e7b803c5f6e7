/*
 * Splits each range into fixed-size chunks, lets a pool of threads claim them one at a time, and
 * compares the log of each input with the MPFR reference. A chunk's counts and worst cases go into
 * a tally of its own, while the plot maxima go into bins owned by the thread that measured it.
 * After the threads are joined, tallies are folded per range in chunk order and bins by plain
 * maximum. Neither step depends on which thread did what, so the results are the same for any
 * number of threads.
 */
#include "accuracy_run.h"

#include "extended_log.h"
#include "log_oracle.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <thread>

namespace accuracy {
namespace {

// The strict comparison leaves the earlier input in place on a tie. The first flag lets an opening
// error of 0 still record its x, which would otherwise stay at the default 0.
void keep_worse(Worst& worst, const Worst& candidate, bool first) {
    if (first || candidate.error > worst.error) worst = candidate;
}

void add_input(Tally& tally, double x, const oracle::LogError& e, bool within_contract) {
    const bool first = tally.count++ == 0;
    keep_worse(tally.absolute, {e.absolute, x}, first);
    keep_worse(tally.relative, {e.relative, x}, first);
    keep_worse(tally.high_ulps, {e.high_error_ulps, x}, first);
    if (!within_contract && tally.failures++ == 0) tally.first_failure = x;
}

// Rounds towards minus infinity where plain division rounds towards zero: -1074 / 4 gives -268
// with remainder -2, so the result is -269.
int floor_div(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

void keep_bin_max(BinMax& bin, const oracle::LogError& e) {
    bin.absolute = std::max(bin.absolute, e.absolute);
    bin.relative = std::max(bin.relative, e.relative);
    bin.seen = true;
}

void add_to_bins(PlotBins& bins, double x, const oracle::LogError& e) {
    // x must be positive and finite for the index to fit: the smallest subnormal gives -269 + 269
    // = 0, and the largest double gives 255 + 269 = 524, the last bin.
    const auto whole_bin = static_cast<std::size_t>(floor_div(std::ilogb(x), binades_per_whole_bin) - whole_bin_first);
    keep_bin_max(bins.whole[whole_bin], e);
    // At 1 the logarithm of the distance would be minus infinity, and at 2 the index would be 216,
    // one past the end.
    if (x <= 0.5 || x >= 2.0 || x == 1.0) return;
    const double distance = std::fabs(x - 1.0);  // exact on (1/2, 2)
    // For x = 1 - 2^-53, log2 of the distance is -53, so the bin is -212 + 216 = 4.
    const auto bin = static_cast<std::size_t>(
        static_cast<int>(std::floor(std::log2(distance) * near_one_bins_per_binade)) - near_one_bin_first);
    keep_bin_max((x < 1.0 ? bins.below_one : bins.above_one)[bin], e);
}

void merge_bins(std::vector<BinMax>& into, const std::vector<BinMax>& from) {
    for (std::size_t i = 0; i < into.size(); ++i) {
        into[i].absolute = std::max(into[i].absolute, from[i].absolute);
        into[i].relative = std::max(into[i].relative, from[i].relative);
        into[i].seen |= from[i].seen;
    }
}

struct Chunk {
    std::size_t range;
    std::uint64_t index;
};

// __log__D(x) in the given rounding direction, set for the call alone: MPFR
// does not depend on it, but this tool's own arithmetic does. The argument
// and the result pass through volatiles, so that no operation making x or
// using the pair moves to where the direction is set.
DoublePair log_rounding(int rounding, double x) {
    if (rounding == FE_TONEAREST) return __log__D(x);
    volatile double argument = x;
    std::fesetround(rounding);
    const DoublePair r = __log__D(argument);
    volatile double high = r.high, low = r.low;
    std::fesetround(FE_TONEAREST);
    return DoublePair{high, low};
}

// Measures one chunk, counting the inputs into done as it goes.
Tally measure_chunk(const Range& range, std::uint64_t generator_key, std::uint64_t chunk, int rounding,
                    PlotBins& bins, std::atomic<std::uint64_t>& done) {
    // The generator depends on the key, the range name and the chunk, not on the thread, so a
    // chunk can be measured anywhere.
    Bits bits = chunk_bits(generator_key, range.name, chunk);
    const std::uint64_t first = chunk * chunk_size;
    const std::uint64_t end = std::min(range.count, first + chunk_size);
    Tally tally;
    for (std::uint64_t i = first; i < end; ++i) {
        const double x = input(range, i, bits);
        const DoublePair r = log_rounding(rounding, x);
        const oracle::LogError e = oracle::measure_log_error(x, r);
        // The mask covers the 27 lowest encoding bits.
        const bool high_cut = (std::bit_cast<std::uint64_t>(r.high) & 0x7FFFFFF) == 0;
        add_input(tally, x, e, high_cut && (rounding != FE_TONEAREST || oracle::meets_contract(x, e)));
        add_to_bins(bins, x, e);
        // Progress is added in batches so that threads seldom contend for the shared counter; the
        // remainder follows the loop. 2500 inputs add 1024 twice, then 452.
        if (tally.count % 1024 == 0) done += 1024;
    }
    done += tally.count % 1024;
    return tally;
}

}  // namespace

void merge(Tally& earlier, const Tally& later) {
    if (later.count == 0) return;
    const bool first = earlier.count == 0;
    keep_worse(earlier.absolute, later.absolute, first);
    keep_worse(earlier.relative, later.relative, first);
    keep_worse(earlier.high_ulps, later.high_ulps, first);
    // Tested before the failure counts are summed, since afterwards a failure from the later part
    // would look like an earlier one.
    if (earlier.failures == 0) earlier.first_failure = later.first_failure;
    earlier.failures += later.failures;
    earlier.count += later.count;
}

RunResult run(const std::vector<Range>& ranges, std::uint64_t generator_key, unsigned threads, int rounding,
              const Progress& progress) {
    std::vector<Chunk> chunks;
    std::uint64_t total = 0;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        total += ranges[r].count;
        // A range with a count of 0 gets no chunk and keeps its default tally.
        for (std::uint64_t c = 0; c * chunk_size < ranges[r].count; ++c) chunks.push_back({r, c});
    }

    // Each chunk's tally has its own slot, so the merge below sees them in
    // the same order whichever thread measured which.
    std::vector<Tally> tallies(chunks.size());
    std::vector<PlotBins> bins_per_thread(threads);
    std::atomic<std::size_t> next_chunk{0};
    std::atomic<std::uint64_t> done{0};
    std::atomic<unsigned> finished{0};
    const auto work = [&](PlotBins& bins) {
        // The atomic increment hands each index to one thread, so the slots of tallies need no
        // lock.
        for (std::size_t c; (c = next_chunk++) < chunks.size();) {
            tallies[c] = measure_chunk(ranges[chunks[c].range], generator_key, chunks[c].index, rounding, bins, done);
        }
        // Raised after the thread's last addition to done. The progress loop polls it because a
        // join would block the calling thread.
        ++finished;
    };
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<std::thread> pool;
    for (PlotBins& bins : bins_per_thread) pool.emplace_back(work, std::ref(bins));
    if (progress) {
        while (finished < threads) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            progress(done, total, seconds());
        }
    }
    // Tallies and bins are not atomic; the joins make the threads' writes visible to the merging
    // below.
    for (std::thread& t : pool) t.join();

    RunResult result;
    result.per_range.resize(ranges.size());
    // Chunks were listed by range and ascending index, which gives merge the earlier-then-later
    // order it needs for ties and first failures.
    for (std::size_t c = 0; c < chunks.size(); ++c) merge(result.per_range[chunks[c].range], tallies[c]);
    for (const PlotBins& bins : bins_per_thread) {
        merge_bins(result.bins.whole, bins.whole);
        merge_bins(result.bins.below_one, bins.below_one);
        merge_bins(result.bins.above_one, bins.above_one);
    }
    return result;
}

}  // namespace accuracy
