#!/usr/bin/env bash
# tests/package/check_package.sh: the library as its users get it, from one
# build of the library preset (static and shared):
#   1. its Debian package (cpack -G DEB), installed by dpkg under a scratch
#      root: the header, both libraries, the CMake package and extlog.pc;
#      the shared library exports exactly __log__D and __log__D_batch and
#      needs no other library (the package declares no dependency);
#   2. examples/consumer built against it with CMake (CMAKE_PREFIX_PATH),
#      static and shared as extlog_SHARED_LIBS chooses, static without it,
#      and with pkg-config; the shared library's batch against a program that
#      defines its own __log__D;
#   3. tests/package/header_consumer.c built as C and as C++, and
#      header_consumer.cpp (extended_log.hpp), through the -I that pkg-config
#      gives, with Clang's -Weverything and GCC's warning set, warnings as
#      errors;
#   4. a build of the shared library alone (BUILD_SHARED_LIBS, the target
#      extlog itself shared) installed with cmake --install --prefix
#      elsewhere than the prefix it was configured with, which does not
#      exist: extlog.pc and the CMake package follow the files, the CMake
#      package gives the one library it has and refuses the other.
# Run as root (dpkg); installs the Debian packages it needs. About 20 s.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/scripts/ensure_packages.sh cmake g++ make pkg-config clang binutils

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }
quietly() {  # runs a command, showing its output only when it fails
  "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; fail "failed: $*"; }
}

# 1. The package. The build is configured for a prefix that never exists,
# so that nothing below can find its files there.
configured=$work/configured-prefix
quietly cmake --preset library -B "$work/library" -DCMAKE_INSTALL_PREFIX="$configured"
quietly cmake --build "$work/library" -j "$(nproc)"
(cd "$work/library" && quietly cpack -G DEB)
deb=$(echo "$work"/library/extlog_*.deb)
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
quietly dpkg --root="$root" -i "$deb"
echo "package: $(basename "$deb") installed under a scratch root:"
dpkg --root="$root" -L extlog | grep -E '\.(h|a|so|cmake|pc)$' | sed 's/^/  /'
usr=$root/usr
for file in include/extlog/extended_log.h lib/libextlog.a lib/libextlog.so lib/cmake/extlog/extlogConfig.cmake \
            lib/pkgconfig/extlog.pc; do
  [ -e "$usr/$file" ] || fail "the package lacks /usr/$file"
done
shared_library=$(readlink -f "$usr/lib/libextlog.so")
exported=$(nm -D --defined-only "$shared_library" | awk '{print $3}' | sort | paste -sd ' ')
[ "$exported" = "__log__D __log__D_batch" ] || fail "the shared library exports: $exported"
needed=$(readelf -d "$shared_library" | grep NEEDED || true)
[ -z "$needed" ] || fail "the shared library needs libraries the package does not depend on: $needed"

# 2. The consumers, CMake finding the package only where it is told to.
pkg_config() { PKG_CONFIG_LIBDIR=$1/lib/pkgconfig pkg-config "${@:2}" extlog; }
consumer_cmake() {  # prefix [-Dextlog_SHARED_LIBS=...]: configures examples/consumer
  rm -rf "$work/consumer"
  cmake -S examples/consumer -B "$work/consumer" -DCMAKE_PREFIX_PATH="$1" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF "${@:2}"
}
consumers() {  # prefix choice:kind...: for each extlog_SHARED_LIBS choice (empty: unset), the kind it must link
  local prefix=$1 case choice kind linked
  for case in "${@:2}"; do
    choice=${case%:*} kind=${case#*:}
    quietly consumer_cmake "$prefix" ${choice:+"-Dextlog_SHARED_LIBS=$choice"}
    quietly cmake --build "$work/consumer"
    # (grep reads the whole listing: grep -q could stop readelf early, which
    # pipefail would report as a static link.)
    if readelf -d "$work/consumer/consumer" | grep 'NEEDED.*libextlog' >/dev/null; then linked=shared; else linked=static; fi
    [ "$linked" = "$kind" ] || fail "extlog_SHARED_LIBS=${choice:-(unset)} linked the $linked library, not the $kind one"
    echo "  CMake, extlog_SHARED_LIBS ${choice:-unset}, $kind: $(LD_LIBRARY_PATH=$prefix/lib "$work/consumer/consumer" 2)"
  done
  [[ "$(pkg_config "$prefix" --cflags --libs)" == *"$prefix"/* ]] ||
    fail "extlog.pc under $prefix points elsewhere: $(pkg_config "$prefix" --cflags --libs)"
  # shellcheck disable=SC2046  # the flags are word lists
  cc examples/consumer/main.c $(pkg_config "$prefix" --cflags --libs) -o "$work/pc-consumer"
  echo "  pkg-config: $(LD_LIBRARY_PATH=$prefix/lib "$work/pc-consumer" 10)"
}
consumers "$usr" OFF:static ON:shared :static
# shellcheck disable=SC2046
cc tests/package/shared_library_binding_test.c $(pkg_config "$usr" --cflags --libs) -o "$work/binding"
echo "  $(LD_LIBRARY_PATH=$usr/lib "$work/binding" tests/data/golden.txt)"

# 3. The header through -I, every warning an error.
include_flags=$(pkg_config "$usr" --cflags)
strict_gcc=(-Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror)
for compiler in "clang -std=c11 -Weverything -Werror" "clang++ -x c++ -std=c++20 -Weverything -Werror" \
                "gcc -std=c11 ${strict_gcc[*]}" "g++ -x c++ -std=c++20 ${strict_gcc[*]}"; do
  # shellcheck disable=SC2086  # the compiler and the flags are word lists
  $compiler $include_flags -c tests/package/header_consumer.c -o "$work/header_consumer.o" ||
    fail "the header brings warnings: $compiler"
done
for compiler in "clang++ -std=c++20 -Weverything -Wno-c++98-compat -Wno-c++98-compat-pedantic -Werror" \
                "g++ -std=c++20 ${strict_gcc[*]}"; do
  # shellcheck disable=SC2086
  $compiler $include_flags -c tests/package/header_consumer.cpp -o "$work/header_consumer_cxx.o" ||
    fail "extended_log.hpp brings warnings: $compiler"
done
echo "  the header through -I: no warning from clang -Weverything (C, C++) nor gcc ${strict_gcc[*]}"

# 4. The shared library alone, installed elsewhere than configured.
moved=$work/moved-prefix
quietly cmake --preset library -B "$work/shared-only" -DEXTLOG_STATIC_AND_SHARED=OFF -DBUILD_SHARED_LIBS=ON \
  -DCMAKE_INSTALL_PREFIX="$configured"
quietly cmake --build "$work/shared-only" -j "$(nproc)"
quietly cmake --install "$work/shared-only" --prefix "$moved"
[ ! -e "$configured" ] || fail "cmake --install --prefix wrote into the configured prefix"
echo "package: the shared library alone, installed with cmake --install --prefix elsewhere than configured:"
consumers "$moved" :shared ON:shared
if consumer_cmake "$moved" -Dextlog_SHARED_LIBS=OFF >"$work/step.log" 2>&1 ||
   ! grep -q "package has only the shared" "$work/step.log"; then
  cat "$work/step.log" >&2; fail "extlog_SHARED_LIBS=OFF was not refused by a package with only the shared library"
fi
echo "  CMake, extlog_SHARED_LIBS OFF: refused, the package has only the shared library"

# 5. examples/pow, x^y through __log__D, built with CMake against the
# package (its static library): it fails unless pow_from_log(2, 1000) is
# within an ulp of 2^1000, and prints it beside exp(y * log(x)) and pow.
quietly cmake -S examples/pow -B "$work/pow" -DCMAKE_PREFIX_PATH="$usr" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
quietly cmake --build "$work/pow"
quietly "$work/pow/pow"
echo "package: examples/pow built against it: $(cat "$work/step.log")"
echo "package: all passed"
