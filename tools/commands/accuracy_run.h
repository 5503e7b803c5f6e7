// Measuring ranges of inputs against MPFR on several threads, with results
// that do not depend on how many.
#ifndef EXTLOG_TOOLS_ACCURACY_RUN_H
#define EXTLOG_TOOLS_ACCURACY_RUN_H

#include "accuracy_inputs.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace accuracy {

// The largest error met so far and the input that gave it; on ties, the
// first input in the order of the range.
struct Worst {
    double error = 0;
    double x = 0;
};

// What one range, or one chunk of it, measured.
struct Tally {
    std::uint64_t count = 0;
    Worst absolute;     // |high + low - ln x|
    Worst relative;     // |high + low - ln x| / |ln x|
    Worst high_ulps;    // |high - ln x| in ulps of the binary64 nearest ln x
    // Inputs that break the accuracy contract or leave high with bits below
    // its 26 significant ones, and the first of them.
    std::uint64_t failures = 0;
    double first_failure = 0;
};

// Appends `later` (the inputs after those of `earlier`) to `earlier`.
void merge(Tally& earlier, const Tally& later);

// Per-bin maxima of the errors, for the plot: over all of x by binades of
// log2 x, and on (1/2, 2) by log2 |x - 1|, each side of 1 apart. Maxima do not
// depend on the order the inputs come in.
struct BinMax {
    double absolute = 0;
    double relative = 0;
    bool seen = false;
};
constexpr int binades_per_whole_bin = 4;      // log2 x in [-1076, 1024), 525 bins
constexpr int whole_bin_first = -1076 / binades_per_whole_bin;
constexpr int whole_bins = 2100 / binades_per_whole_bin;
constexpr int near_one_bins_per_binade = 4;   // log2 |x - 1| in [-54, 0), 216 bins a side
constexpr int near_one_bin_first = -54 * near_one_bins_per_binade;
constexpr int near_one_bins = 54 * near_one_bins_per_binade;
struct PlotBins {
    std::vector<BinMax> whole = std::vector<BinMax>(whole_bins);
    std::vector<BinMax> below_one = std::vector<BinMax>(near_one_bins);
    std::vector<BinMax> above_one = std::vector<BinMax>(near_one_bins);
};

// How far a run has gone, for a progress display.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total, double seconds)>;

struct RunResult {
    std::vector<Tally> per_range;   // in the order of the ranges
    PlotBins bins;
};

// Measures every input of every range on `threads` threads, the inputs drawn
// from generator_key (the --seed value), each call of __log__D made in the
// rounding direction `rounding` (FE_TONEAREST, FE_UPWARD, ...; the contract
// is checked in round to nearest only, the 26-bit high in every direction).
// progress, when set, is called from the calling thread a few times a second
// and once at the end.
RunResult run(const std::vector<Range>& ranges, std::uint64_t generator_key, unsigned threads, int rounding,
              const Progress& progress);

}  // namespace accuracy

#endif
