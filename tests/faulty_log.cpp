// A __log__D that breaks the accuracy contract, for extlog-accuracy to catch:
// libm's log split into a 26-bit high part and the rest is about 2^-53
// relative off ln x, far beyond 2^-70.

#include "extended_log.h"

#include <bit>
#include <cmath>
#include <cstdint>

extern "C" DoublePair __log__D(double x) noexcept {
    const double ln_x = std::log(x);
    const double high = std::bit_cast<double>(std::bit_cast<std::uint64_t>(ln_x) & ~std::uint64_t{0x7FFFFFF});
    return DoublePair{high, ln_x - high};
}
