// What the plain tests (golden_replay, flush_modes_test, batch_promises_test)
// print of the build they test; the encodings they print, tests/encodings.h.
#ifndef EXTLOG_TESTS_PLAIN_TEST_OUTPUT_H
#define EXTLOG_TESTS_PLAIN_TEST_OUTPUT_H

#include <string>

namespace plain_test_output {

// The build's name: the arguments from `first` on, joined by spaces, since
// a semihosting command line (bare-metal ARM under qemu) splits every
// argument at its spaces; "this build" when there are none.
inline std::string build_name(int argc, char** argv, int first) {
    if (argc <= first) return "this build";
    std::string name = argv[first];
    for (int i = first + 1; i < argc; ++i) name.append(" ").append(argv[i]);
    return name;
}

}  // namespace plain_test_output

#endif
