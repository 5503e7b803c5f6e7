// The golden file: one line per input, "x high low", the binary64 encodings
// in hex, then an optional comment after a #; lines starting with # are
// comments too. Read by the golden replay and by the tests that run the
// golden inputs through other entry points. Plain C++ (no test framework),
// so that cross-compiled builds use it too.
#ifndef EXTLOG_TESTS_GOLDEN_FILE_H
#define EXTLOG_TESTS_GOLDEN_FILE_H

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace golden_file {

struct GoldenLine {
    std::uint64_t x;
    std::uint64_t high;
    std::uint64_t low;
};

// The golden lines of the file at path, or an empty list after printing why
// on standard error (it cannot be opened, a line is not a golden line, or it
// holds none).
inline std::vector<GoldenLine> read(const char* path) {
    std::vector<GoldenLine> lines;
    std::FILE* in = std::fopen(path, "r");
    if (in == nullptr) {
        std::perror(path);
        return lines;
    }
    char text[256];
    long line_number = 0;
    while (std::fgets(text, sizeof text, in) != nullptr) {
        ++line_number;
        if (text[0] == '#' || text[0] == '\n') continue;
        GoldenLine line;
        if (std::sscanf(text, "%" SCNx64 " %" SCNx64 " %" SCNx64, &line.x, &line.high, &line.low) != 3) {
            std::fprintf(stderr, "%s:%ld: not a golden line: %s", path, line_number, text);
            lines.clear();
            break;
        }
        lines.push_back(line);
    }
    std::fclose(in);
    if (lines.empty() && line_number > 0) std::fprintf(stderr, "%s: no golden lines\n", path);
    return lines;
}

}  // namespace golden_file

#endif
