#include "checked_io.h"

#include "number_text.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace checked_io {
namespace {

// The temporary files of the outputs not committed yet, removed at exit and
// by the handler of the signals that end a command. Fixed arrays: the
// handler may make only async-signal-safe calls, and reads only what was
// there before it ran. A command writes at most a few files.
constexpr int most_temporaries = 4;
char temporaries[most_temporaries][PATH_MAX];
volatile std::sig_atomic_t temporary_count = 0;

void remove_temporaries() {
    for (int i = 0; i < temporary_count; ++i)
        if (temporaries[i][0] != '\0') unlink(temporaries[i]);
}

void remove_temporaries_and_die(int signal_number) {
    remove_temporaries();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);  // delivered, with its default action, once the handler returns
}

// The removal at exit and on SIGINT, SIGTERM and SIGHUP, set once; a signal
// the command was started with ignored (nohup, a background job) stays so.
void remove_temporaries_at_the_end() {
    static bool set = false;
    if (set) return;
    set = true;
    std::atexit(remove_temporaries);
    constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction action = {};
    action.sa_handler = remove_temporaries_and_die;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : ending_signals) sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : ending_signals) {
        struct sigaction previous;
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
}

// Keeps path among the temporaries to remove, if there is room (there is,
// for the commands' few outputs); forget_temporary drops it again.
void keep_temporary(const std::string& path) {
    if (temporary_count == most_temporaries || path.size() >= PATH_MAX) return;
    remove_temporaries_at_the_end();
    std::memcpy(temporaries[temporary_count], path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_release);  // the name is whole before the handler can see it
    temporary_count = temporary_count + 1;
}

void forget_temporary(const std::string& path) {
    for (int i = 0; i < temporary_count; ++i)
        if (path == temporaries[i]) temporaries[i][0] = '\0';
}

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

OutputFile create_output(const std::string& path) {
    OutputFile out{Stream{nullptr, number_text::quoted(path)}, path, {}};
    struct stat existing;
    mode_t mode;
    if (stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            out.stream.error = EISDIR;
            return out;
        }
        if (!S_ISREG(existing.st_mode)) {
            out.stream = open(path, "wb");
            return out;
        }
        if (access(path.c_str(), W_OK) != 0) {
            out.stream.error = errno;
            return out;
        }
        char target[PATH_MAX];
        if (realpath(path.c_str(), target) != nullptr) out.path = target;
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);  // read, then set back: before the command starts its threads
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temporary = out.path + ".partial-XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        out.stream.error = errno;
        return out;
    }
    keep_temporary(temporary);
    out.temporary_path = temporary;
    fchmod(descriptor, mode);
    out.stream.file = fdopen(descriptor, "wb");
    if (out.stream.file == nullptr) {
        out.stream.error = errno;
        close(descriptor);
    }
    return out;
}

bool commit_output(OutputFile& file, const char* command) {
    bool written = close_output(file.stream, command);
    if (file.temporary_path.empty()) return written;
    if (written && std::rename(file.temporary_path.c_str(), file.path.c_str()) != 0) {
        keep_failure(file.stream);
        report(command, "write", file.stream);
        written = false;
    }
    if (!written) unlink(file.temporary_path.c_str());
    forget_temporary(file.temporary_path);
    return written;
}

bool close_input(Stream& in, const char* command) {
    if (in.file != nullptr) std::fclose(in.file);
    if (in.error == 0) return true;
    report(command, "read", in);
    return false;
}

}  // namespace checked_io
