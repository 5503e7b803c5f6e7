// The files the commands write and read, every operation checked: a failed
// write, a failed close (where the last buffered text goes out) and a failed
// read are kept with their errno and reported by name, so that a command
// never exits 0 over text that did not reach its file or input it did not get.
#ifndef EXTLOG_TOOLS_CHECKED_IO_H
#define EXTLOG_TOOLS_CHECKED_IO_H

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace checked_io {

// The exit status of a command that could not write an output or read an input.
constexpr int failure_status = 3;

// A stream, its name in messages ("standard output", or a quoted path) and
// the errno of its first failure, 0 while there is none.
struct Stream {
    std::FILE* file;
    std::string name;
    int error = 0;
};

// path opened with fopen's mode and named by it in quotes; when it cannot
// be opened, file is null and error says why.
Stream open(const std::string& path, const char* mode);

// printf into out. After a failure, kept in out.error, nothing more is written.
void print(Stream& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The bytes as they are, with the same rule.
void write(Stream& out, std::string_view bytes);

// Sends what out holds in its buffer on to its file, with the same rule.
void flush(Stream& out);

// The next line of in without its '\n', every other byte kept, NUL
// included: false at the end of the input and after a failed read (in.error).
bool read_line(Stream& in, std::string& line);

// Every byte of in appended to out, with the same rule for both.
void copy(Stream& in, Stream& out);

// Flushes and closes out. True when the open, every write and the close
// went through; otherwise prints "COMMAND: cannot write NAME: REASON" on
// standard error.
bool close_output(Stream& out, const char* command);

// Closes in. True when the open and every read went through; otherwise
// prints "COMMAND: cannot read NAME: REASON" on standard error.
bool close_input(Stream& in, const char* command);

// An output file that takes its name only once complete, so that the name
// never holds a partial file. Where the file system allows it (Linux's
// O_TMPFILE), the file is made unnamed in the target's directory and linked
// under its name at the end: a run ended in any way, SIGKILL included, leaves
// nothing (but for a SIGKILL in the instant between linking a file that
// replaces another under a temporary name and renaming it over the old one).
// Elsewhere it is written under a temporary name beside it
// (NAME.partial-XXXXXX) and renamed: that file is removed when the command
// exits, and when SIGINT, SIGTERM or SIGHUP ends it, but a SIGKILL leaves it.
// A path that names something other than a regular file or a directory (a
// device such as /dev/null, a FIFO) is written directly; through a symbolic
// link, the file it points to is replaced, keeping its permissions, as is a
// regular file the path names; a new file gets the permissions a plain
// creation would give it (0666 less the umask).
enum class Writing { directly, unnamed, under_temporary_name };
struct OutputFile {
    Stream stream;               // named by the path the user gave
    std::string path;            // where the file goes
    Writing writing = Writing::directly;
    std::string temporary_path;  // its name until complete, under_temporary_name only
};

// Opens path's output for writing; when it cannot be, stream.file is null and
// stream.error says why (EISDIR for a directory).
OutputFile create_output(const std::string& path);

// Closes the file and gives it its name. True when every write, the close and
// the naming went through; otherwise removes the file and prints "COMMAND:
// cannot write NAME: REASON" on standard error. An output never committed
// leaves its name as it was.
bool commit_output(OutputFile& file, const char* command);

// The temporaries of a command: paths of files, or of directories that are
// empty once their files are gone, removed when the command exits and when
// SIGINT, SIGTERM or SIGHUP ends it (the latest kept first: keep a directory
// before the files made in it), until forgotten. A signal the command was
// started with ignored (nohup, a background job) stays so. At most a few at
// a time; one beyond them is not kept.
void keep_temporary(const std::string& path);
void forget_temporary(const std::string& path);

// A line left open on a terminal, such as a progress line rewritten in place
// without its newline: from end_line_on_signal(descriptor) until
// end_line_on_signal(-1), a signal that ends the command (SIGINT, SIGTERM,
// SIGHUP) first writes a newline to descriptor, so that what comes after the
// command, a shell's prompt, starts a line of its own.
void end_line_on_signal(int descriptor);

// fork(), for a child that writes into a temporary directory: until
// wait_child has reaped it, a signal that ends the command kills the child
// (SIGKILL, which it cannot ignore) and waits for it before the temporaries
// are removed, so that it writes nothing into them after. The ending signals
// are held off from before the fork until the child is known; the child
// starts with them as the command was started with them.
pid_t fork_child();

// waitpid(child, &status, 0) for the child of fork_child, repeated when a
// signal interrupts it, then forgets the child: what waitpid returned.
pid_t wait_child(pid_t child, int& status);

}  // namespace checked_io

#endif
