#include "checked_io.h"

#include "number_text.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace checked_io {
namespace {

// errno of the call that just failed, or EIO when it left none.
void keep_failure(Stream& stream) {
    if (stream.error == 0) stream.error = errno != 0 ? errno : EIO;
}

void report(const char* command, const char* action, const Stream& stream) {
    std::fprintf(stderr, "%s: cannot %s %s: %s\n", command, action, stream.name.c_str(), std::strerror(stream.error));
}

}  // namespace

Stream open(const std::string& path, const char* mode) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), mode);
    const int error = file != nullptr ? 0 : errno != 0 ? errno : EIO;
    return Stream{file, number_text::quoted(path), error};
}

void print(Stream& out, const char* format, ...) {
    if (out.error != 0) return;
    std::va_list arguments;
    va_start(arguments, format);
    errno = 0;
    const int written = std::vfprintf(out.file, format, arguments);
    va_end(arguments);
    if (written < 0) keep_failure(out);
}

void write(Stream& out, std::string_view bytes) {
    if (out.error != 0) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) keep_failure(out);
}

void flush(Stream& out) {
    if (out.error != 0) return;
    errno = 0;
    if (std::fflush(out.file) != 0) keep_failure(out);
}

bool read_line(Stream& in, std::string& line) {
    line.clear();
    if (in.error != 0) return false;
    errno = 0;
    int c;
    while ((c = std::getc(in.file)) != EOF && c != '\n') line += static_cast<char>(c);
    if (std::ferror(in.file)) {
        keep_failure(in);
        return false;
    }
    return c == '\n' || !line.empty();
}

void copy(Stream& in, Stream& out) {
    char buffer[1 << 16];
    while (in.error == 0 && out.error == 0) {
        errno = 0;
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, in.file);
        if (std::ferror(in.file)) keep_failure(in);
        write(out, std::string_view(buffer, got));
        if (got < sizeof buffer) return;
    }
}

bool close_output(Stream& out, const char* command) {
    errno = 0;
    if (out.file != nullptr && std::fclose(out.file) != 0) keep_failure(out);
    if (out.error == 0) return true;
    report(command, "write", out);
    return false;
}

bool close_input(Stream& in, const char* command) {
    if (in.file != nullptr) std::fclose(in.file);
    if (in.error == 0) return true;
    report(command, "read", in);
    return false;
}

}  // namespace checked_io
