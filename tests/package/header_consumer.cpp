// The C++ interface as a consumer includes it, through -I: built with
// -Wall -Wextra -Werror and GCC's warning set, and with Clang's -Weverything
// but for its C++98 compatibility warnings (tests/package/check_package.sh).
//
//   header_consumer_cxx GOLDEN_FILE      every golden row through extlog::log,
//                                        one at a time and as a span: exit 0
//                                        when each result is the file's, bit for bit
//   header_consumer_cxx --out-shorter    the span form with out one element short
//   header_consumer_cxx --out-longer     ... and one element longer than x: each
//                                        must end the program (abort) before the
//                                        batch runs; exits 0 if it did not
//
// Built with EXTLOG_EXPECTED_VERSION_MAJOR, _MINOR and _PATCH defined (the
// CMake project's version), it checks that the header's version is that one.
#include <extended_log.hpp>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

static_assert(noexcept(__log__D(1.0)) && noexcept(__log__D_batch(nullptr, nullptr, 0)));
static_assert(noexcept(extlog_log(1.0)) && noexcept(extlog_log_batch(nullptr, nullptr, 0)));
static_assert(noexcept(extlog::log(1.0)) && noexcept(extlog::log({}, {})));

#ifdef EXTLOG_EXPECTED_VERSION_MAJOR
static_assert(EXTLOG_VERSION_MAJOR == EXTLOG_EXPECTED_VERSION_MAJOR &&
                  EXTLOG_VERSION_MINOR == EXTLOG_EXPECTED_VERSION_MINOR &&
                  EXTLOG_VERSION_PATCH == EXTLOG_EXPECTED_VERSION_PATCH,
              "the header's EXTLOG_VERSION_* is not the project's version");
#endif

namespace {

struct GoldenRow {
    double x;
    std::uint64_t high;
    std::uint64_t low;
};

std::vector<GoldenRow> read_golden_rows(const char* path) {
    std::vector<GoldenRow> rows;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return rows;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        std::uint64_t x, high, low;
        if (std::sscanf(line, "%" SCNx64 " %" SCNx64 " %" SCNx64, &x, &high, &low) == 3)
            rows.push_back({std::bit_cast<double>(x), high, low});
    }
    std::fclose(file);
    return rows;
}

// The rows whose result is not the file's, the first few of them printed.
std::size_t count_mismatches(const char* how, const std::vector<GoldenRow>& rows, const std::vector<DoublePair>& got) {
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(got[i].high) == rows[i].high &&
            std::bit_cast<std::uint64_t>(got[i].low) == rows[i].low)
            continue;
        if (mismatches++ < 5)
            std::fprintf(stderr, "%s: x = %a gave {%a, %a}, the golden file has {%a, %a}\n", how, rows[i].x,
                         got[i].high, got[i].low, std::bit_cast<double>(rows[i].high),
                         std::bit_cast<double>(rows[i].low));
    }
    return mismatches;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view sizes_case = argc == 2 ? argv[1] : "";
    if (sizes_case == "--out-shorter" || sizes_case == "--out-longer") {
        // x of two elements; out of one or three, inside an array whose
        // elements after it would show a write past its end.
        const double x[2] = {2.0, 10.0};
        DoublePair out[4] = {};
        const std::size_t out_size = sizes_case == "--out-shorter" ? 1 : 3;
        extlog::log(x, std::span<DoublePair>(out, out_size));
        const bool written_past = std::bit_cast<std::uint64_t>(out[out_size].high) != 0;
        std::printf("extlog::log returned with %zu elements in x and %zu in out; out[%zu] %s\n", std::size(x),
                    out_size, out_size, written_past ? "written past the end" : "untouched");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: header_consumer_cxx GOLDEN_FILE | --out-shorter | --out-longer\n");
        return 2;
    }
    const std::vector<GoldenRow> rows = read_golden_rows(argv[1]);
    if (rows.empty()) {
        std::fprintf(stderr, "%s: no golden rows\n", argv[1]);
        return 2;
    }
    std::vector<double> x;
    std::vector<DoublePair> one_at_a_time;
    for (const GoldenRow& row : rows) {
        x.push_back(row.x);
        one_at_a_time.push_back(extlog::log(row.x));
    }
    std::vector<DoublePair> as_a_span(rows.size());
    extlog::log(x, as_a_span);
    const std::size_t scalar_mismatches = count_mismatches("extlog::log(double)", rows, one_at_a_time);
    const std::size_t span_mismatches = count_mismatches("extlog::log(span, span)", rows, as_a_span);
    std::printf("extended_log.hpp on %zu golden rows: %zu results not the golden ones one at a time, %zu as a span\n",
                rows.size(), scalar_mismatches, span_mismatches);
    return scalar_mismatches == 0 && span_mismatches == 0 ? 0 : 1;
}
