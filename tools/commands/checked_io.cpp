#include "checked_io.h"

#include "number_text.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace checked_io {
namespace {

// The temporaries not forgotten yet, removed at exit and by the handler of
// the signals that end a command, and the child it ends first. Fixed arrays:
// the handler may make only async-signal-safe calls, and reads only what was
// there before it ran. A command keeps a few temporaries at a time at most
// (the plot's directory and its two files, an output's temporary name).
constexpr int most_temporaries = 8;
char temporaries[most_temporaries][PATH_MAX];
volatile std::sig_atomic_t temporary_count = 0;
volatile std::sig_atomic_t child_to_end = 0;  // a pid_t, 0 for none
static_assert(sizeof(std::sig_atomic_t) >= sizeof(pid_t));
volatile std::sig_atomic_t line_to_end = -1;  // a descriptor, -1 for none (end_line_on_signal)

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t ending_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : ending_signals) sigaddset(&set, signal_number);
    return set;
}

// The latest first: the files of a directory before it.
void remove_temporaries() {
    for (int i = temporary_count - 1; i >= 0; --i)
        if (temporaries[i][0] != '\0' && unlink(temporaries[i]) != 0) rmdir(temporaries[i]);
}

void end_line_and_child_remove_temporaries_and_die(int signal_number) {
    const int interrupted_errno = errno;
    if (const int descriptor = line_to_end; descriptor >= 0) {
        const char newline = '\n';
        if (::write(descriptor, &newline, 1) < 0) {
        }
    }
    if (const pid_t child = child_to_end; child > 0) {
        kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    remove_temporaries();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);  // delivered, with its default action, once the handler returns
    errno = interrupted_errno;
}

// The removal at exit, and the handler of SIGINT, SIGTERM and SIGHUP, set
// once; a signal the command was started with ignored (nohup, a background
// job) stays so.
void remove_temporaries_at_the_end() {
    static bool set = false;
    if (set) return;
    set = true;
    std::atexit(remove_temporaries);
    struct sigaction action = {};
    action.sa_handler = end_line_and_child_remove_temporaries_and_die;
    action.sa_mask = ending_signal_set();
    for (const int signal_number : ending_signals) {
        struct sigaction previous;
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
}

// errno of the call that just failed, or EIO when it left none.
void keep_failure(Stream& stream) {
    if (stream.error == 0) stream.error = errno != 0 ? errno : EIO;
}

void report(const char* command, const char* action, const Stream& stream) {
    std::fprintf(stderr, "%s: cannot %s %s: %s\n", command, action, stream.name.c_str(), std::strerror(stream.error));
}

// A name for a temporary beside path, most likely free: NAME.partial- and six
// letters or digits drawn from the clock, the process and a count.
std::string temporary_name(const std::string& path) {
    static std::uint64_t count = 0;
    std::uint64_t bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         (static_cast<std::uint64_t>(getpid()) << 40) ^ ++count;
    bits = (bits ^ (bits >> 31)) * 0xbf58476d1ce4e5b9;  // a step of splitmix64: each input bit stirs the top ones
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = path + ".partial-";
    for (int i = 0; i < 6; ++i, bits <<= 6) name += letters[(bits >> 58) % letters.size()];
    return name;
}

// The directory path's file goes in: "." for a bare name.
std::string directory_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An unnamed file in the directory of path, that can be named through
// /proc/self/fd, with the permissions a plain creation of path would give it
// (0666 less the umask, or what a default ACL says), or replaced_mode: its
// descriptor. -1 when the directory cannot take a file (errno says why), or
// when the kernel or the file system has no unnamed files (errno then 0).
int open_unnamed(const std::string& path, std::optional<mode_t> replaced_mode) {
#ifdef O_TMPFILE
    const int descriptor = ::open(directory_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        // Not supported by the file system (EOPNOTSUPP), by a kernel that
        // reads O_TMPFILE as O_DIRECTORY alone (EISDIR), or otherwise (EINVAL).
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) errno = 0;
        return -1;
    }
    struct stat self;
    if (stat(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), &self) != 0 ||
        (replaced_mode && fchmod(descriptor, *replaced_mode) != 0)) {
        close(descriptor);
        errno = 0;
        return -1;
    }
    return descriptor;
#else
    (void)path;
    (void)replaced_mode;
    errno = 0;
    return -1;
#endif
}

// Gives the unnamed file open as descriptor the name path: at once where path
// names nothing; otherwise linked under a free temporary name beside it, then
// renamed over what path names. False, errno saying why, when it cannot be.
bool name_unnamed(int descriptor, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    for (int attempt = 0; attempt < 100 && errno == EEXIST; ++attempt) {
        const std::string temporary = temporary_name(path);
        keep_temporary(temporary);  // a SIGKILL right between the link and the rename still leaves it
        const bool linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
        const bool renamed = linked && std::rename(temporary.c_str(), path.c_str()) == 0;
        const int error = errno;
        if (linked && !renamed) unlink(temporary.c_str());
        forget_temporary(temporary);
        errno = error;
        if (linked) return renamed;
    }
    return false;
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
    OutputFile out{Stream{nullptr, number_text::quoted(path)}, path, Writing::directly, {}};
    struct stat existing;
    std::optional<mode_t> replaced_mode;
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
        replaced_mode = existing.st_mode & 07777;
    }
    int descriptor = open_unnamed(out.path, replaced_mode);
    if (descriptor >= 0) {
        out.writing = Writing::unnamed;
    } else if (errno != 0) {
        out.stream.error = errno;
        return out;
    } else {
        std::string temporary = out.path + ".partial-XXXXXX";
        descriptor = mkstemp(temporary.data());
        if (descriptor < 0) {
            out.stream.error = errno;
            return out;
        }
        keep_temporary(temporary);
        out.writing = Writing::under_temporary_name;
        out.temporary_path = temporary;
        if (!replaced_mode) {
            const mode_t mask = umask(0);  // read, then set back: before the command starts its threads
            umask(mask);
            replaced_mode = 0666 & ~mask;
        }
        fchmod(descriptor, *replaced_mode);
    }
    out.stream.file = fdopen(descriptor, "wb");
    if (out.stream.file == nullptr) {
        out.stream.error = errno;
        close(descriptor);
        if (out.writing == Writing::under_temporary_name) {
            unlink(out.temporary_path.c_str());
            forget_temporary(out.temporary_path);
        }
    }
    return out;
}

bool commit_output(OutputFile& file, const char* command) {
    if (file.writing == Writing::directly) return close_output(file.stream, command);
    if (file.writing == Writing::unnamed) {
        // Named after the close, which sends the last of the text and may
        // fail: a copy of the descriptor keeps the file for the naming.
        errno = 0;
        const int descriptor = file.stream.file != nullptr ? dup(fileno(file.stream.file)) : -1;
        if (descriptor < 0) keep_failure(file.stream);
        bool written = close_output(file.stream, command);
        if (written && !name_unnamed(descriptor, file.path)) {
            keep_failure(file.stream);
            report(command, "write", file.stream);
            written = false;
        }
        if (descriptor >= 0) close(descriptor);  // a file left unnamed goes with its last descriptor
        return written;
    }
    bool written = close_output(file.stream, command);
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
    while (temporary_count > 0 && temporaries[temporary_count - 1][0] == '\0') temporary_count = temporary_count - 1;
}

void end_line_on_signal(int descriptor) {
    if (descriptor >= 0) remove_temporaries_at_the_end();
    line_to_end = descriptor;
}

pid_t fork_child() {
    remove_temporaries_at_the_end();
    const sigset_t ending = ending_signal_set();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    const pid_t child = fork();
    if (child == 0) {
        // The child: the ending signals back to their default actions before
        // they can come through, so that none runs the command's handler.
        for (const int signal_number : ending_signals) {
            struct sigaction current;
            if (sigaction(signal_number, nullptr, &current) == 0 &&
                current.sa_handler == end_line_and_child_remove_temporaries_and_die)
                std::signal(signal_number, SIG_DFL);
        }
    } else if (child > 0) {
        child_to_end = child;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return child;
}

pid_t wait_child(pid_t child, int& status) {
    // Waited for without reaping it, so that its pid stays its own (and the
    // handler's kill reaches no other process) until it is forgotten.
    siginfo_t ended;
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    const sigset_t ending = ending_signal_set();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    child_to_end = 0;
    pid_t reaped;
    while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return reaped;
}

}  // namespace checked_io
