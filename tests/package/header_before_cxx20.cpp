// extended_log.hpp included by C++17 code: the compilation must stop at the
// header's own #error, which names C++20 and points to the C header
// (tests/CMakeLists.txt compiles this with -std=c++17 and reads the message).
#include <extended_log.hpp>
