// The golden file: one line per input, "x high low", the binary64 encodings
// in hex, then an optional comment after a #; lines starting with # are
// comments too. Read by the golden replay and by the tests that run the
// golden inputs through other entry points. Plain C++ (no test framework),
// so that cross-compiled builds use it too; the numbers are parsed with
// strtoull rather than scanf's 64-bit conversions, which newlib-nano lacks.
#ifndef EXTLOG_TESTS_GOLDEN_FILE_H
#define EXTLOG_TESTS_GOLDEN_FILE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace golden_file {

struct GoldenLine {
    std::uint64_t x;
    std::uint64_t high;
    std::uint64_t low;
};

// The golden lines of a file, one at a time, so that a program on a small
// target (16 KB of RAM) holds only the lines it is checking. A file that
// cannot be opened, or a line that is not a golden line, is named on
// standard error, and the reading stops as failed.
class Reader {
public:
    explicit Reader(const char* path) : path_(path), in_(std::fopen(path, "r")) {
        if (in_ == nullptr) std::perror(path);
        failed_ = in_ == nullptr;
    }
    ~Reader() {
        if (in_ != nullptr) std::fclose(in_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next golden line; false at the end of the file or on failure.
    bool next(GoldenLine& line) {
        if (failed_) return false;
        char text[256];
        while (std::fgets(text, sizeof text, in_) != nullptr) {
            ++line_number_;
            if (text[0] == '#' || text[0] == '\n') continue;
            char* end = text;
            std::uint64_t* fields[] = {&line.x, &line.high, &line.low};
            for (std::uint64_t* field : fields) {
                const char* start = end;
                *field = std::strtoull(start, &end, 16);
                if (end == start) {
                    std::fprintf(stderr, "%s:%ld: not a golden line: %s", path_, line_number_, text);
                    failed_ = true;
                    return false;
                }
            }
            ++golden_lines_;
            return true;
        }
        return false;
    }

    bool failed() const { return failed_; }
    long golden_lines() const { return golden_lines_; }
    long line_number() const { return line_number_; }

private:
    const char* path_;
    std::FILE* in_;
    bool failed_;
    long line_number_ = 0;
    long golden_lines_ = 0;
};

// The golden lines of the file at path, or an empty list after printing why
// on standard error (it cannot be opened, a line is not a golden line, or it
// holds none).
inline std::vector<GoldenLine> read(const char* path) {
    std::vector<GoldenLine> lines;
    Reader reader(path);
    GoldenLine line;
    while (reader.next(line)) lines.push_back(line);
    if (reader.failed()) lines.clear();
    if (!reader.failed() && lines.empty() && reader.line_number() > 0) std::fprintf(stderr, "%s: no golden lines\n", path);
    return lines;
}

}  // namespace golden_file

#endif
