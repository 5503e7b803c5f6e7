// batch_promises_test: __log__D_batch, as dispatched, on overlapping arrays
// and on lanes outside (0, +inf) beside positive finite lanes, in every
// rounding direction the platform has, against __log__D element by element
// (tests/batch_promises.h); on every target of the portability matrix,
// whether the batch runs vector kernels there or loops over the scalar
// routine.
//
// Usage: batch_promises_test [BUILD-NAME...]
//
// Prints each mismatch (build, direction, case, element, expected and
// actual encodings; the first 20) and a summary; exit status 0 when there
// is none.

#include "batch_promises.h"
#include "plain_test_output.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string build = plain_test_output::build_name(argc, argv, 1);
    const std::vector<fp_environment::RoundingMode> modes = fp_environment::rounding_modes();
    batch_promises::Tally tally{build.c_str()};
    for (const fp_environment::RoundingMode& mode : modes) {
        batch_promises::overlapping_arrays(__log__D_batch, mode, tally);
        batch_promises::lanes_outside_the_domain(__log__D_batch, mode, tally);
    }
    // (%ld: newlib-nano's printf has no %zu.)
    std::printf("[%s] %ld batch calls on overlapping arrays and on lanes outside the domain, %ld inputs compared in "
                "%lu rounding direction%s, %ld mismatches\n",
                build.c_str(), tally.calls, tally.elements, static_cast<unsigned long>(modes.size()),
                modes.size() == 1 ? "" : "s", tally.mismatches);
    return tally.mismatches == 0 ? 0 : 1;
}
