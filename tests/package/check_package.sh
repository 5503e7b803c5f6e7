#!/usr/bin/env bash
# tests/package/check_package.sh: the library as its users get it.
#   1. The upstream source archive by tools/scripts/make_source_archive.sh,
#      the same bytes twice. The Debian packages of the source package
#      (debian/), built by dpkg-buildpackage from copies of the tree in the
#      work directory
#      (source and binaries, and the binaries again from a copy elsewhere,
#      its files dated otherwise, another umask, one job): libextlog2,
#      libextlog-dev and libextlog2-dbgsym, byte for byte the same from both
#      builds; lintian -I --pedantic reports nothing on the .changes.
#      Installed by dpkg under a scratch root: the files under
#      /usr/lib/<multiarch>/, each in its package, the debug file of the
#      shared library in the dbgsym package; debian/copyright states
#      LICENSE; libextlog-dev depends on libextlog2 of its version; both are
#      Multi-Arch: same, every file of theirs outside /usr/lib/<multiarch>/ a
#      copy of a source file (so the same on every architecture); the shared
#      library exports exactly __log__D and __log__D_batch and needs no
#      library but libc, which its package depends on; dpkg-shlibdeps gives a
#      program linked against it a dependency on libextlog2 of the version its
#      symbols came in (the symbols file's).
#   2. examples/consumer built against them with CMake (CMAKE_PREFIX_PATH),
#      static and shared as extlog_SHARED_LIBS chooses, static without it;
#      with pkg-config, extlog.pc (the shared library, and no -L of a system
#      directory) and extlog-static.pc (no libextlog left to load); the
#      shared library's batch against a program that defines its own
#      __log__D.
#   3. tests/package/header_consumer.c built as C and as C++, and
#      header_consumer.cpp (extended_log.hpp), through the -I that pkg-config
#      gives, with Clang's -Weverything and GCC's warning set, warnings as
#      errors; extended_log.h by GCC and Clang in every C standard from C89
#      and every C++ one from C++98, -pedantic -Werror
#      (header_standards_test.cmake).
#   4. A build of the shared library alone (BUILD_SHARED_LIBS, the target
#      extlog itself shared) installed with cmake --install --prefix
#      elsewhere than the prefix it was configured with, which does not
#      exist: extlog.pc and the CMake package follow the files, the CMake
#      package gives the one library it has and refuses the other.
#   5. examples/fetchcontent (from the upstream source archive the packages
#      were built from, offline, and from the tree itself) and
#      examples/subdirectory: each builds the unit with the program, whose
#      include path holds the public headers and none of the unit's private
#      ones.
#   6. The packages' autopkgtest, debian/tests/examples, against the
#      packages under the scratch root: examples/consumer and examples/pow
#      (x^y on the pair) built with CMake and with pkg-config, static and
#      shared, and run.
#   7. The i386 packages (x87 arithmetic, no SSE), cross-built from the same
#      source package, lintian silent; the golden replay and the flush test
#      against their library, natively and under qemu-i386 on a CPU without
#      SSE.
# Run as root (dpkg); installs the Debian packages it needs. Everything it
# writes, the packages too, stays in its work directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/scripts/ensure_packages.sh cmake g++ make pkg-config clang binutils dpkg-dev debhelper lintian git \
  g++-i686-linux-gnu qemu-user

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }
quietly() {  # runs a command, showing its output only when it fails
  "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; fail "failed: $*"; }
}
ran() {  # runs a command, its output in $output; a failure fails the check (which $(...) in an echo would not)
  output=$("$@") || fail "failed: $*"
}
needs_libextlog() {  # binary: whether its dynamic section names libextlog
  # (grep reads the whole listing: grep -q could stop readelf early, which
  # pipefail would report as no such entry.)
  readelf -d "$1" | grep 'NEEDED.*libextlog' >/dev/null
}
version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt | head -1)
major=${version%%.*}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# 1. The packages. The upstream source archive, by
# tools/scripts/make_source_archive.sh: the tree's files as git sees them
# (tracked or new, not ignored) but debian/, which the Debian source package
# adds; the same bytes when made again under another umask and time zone;
# its members sorted, under extlog-<version>/, dated by the last commit,
# owned by 0, and the gzip header without a name or a time. The source
# package's tree is that archive unpacked, with debian/ beside it.
debian_version=$(dpkg-parsechangelog -SVersion)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
upstream_version=${debian_version%-*}  # (debian/rules refuses one that is not CMakeLists.txt's)
upstream=extlog-$upstream_version
listed_files() {  # [path...]: the files of the tree git lists (tracked or new, not ignored), NUL-terminated
  git ls-files -z --cached --others --exclude-standard -- "$@" | while IFS= read -r -d '' file; do
    if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi  # (not a file deleted and not yet committed)
  done
}
first=$work/first  # the parent directory of the first build's tree, where its packages go
mkdir -p "$first" "$work/archive-again"
source_archive=$(tools/scripts/make_source_archive.sh "$first")
[ "$source_archive" = "$first/extlog_$upstream_version.orig.tar.gz" ] || fail "make_source_archive.sh wrote $source_archive"
(umask 077 && TZ=Pacific/Kiritimati tools/scripts/make_source_archive.sh "$work/archive-again" >/dev/null)
cmp -s "$source_archive" "$work/archive-again/${source_archive##*/}" ||
  fail "make_source_archive.sh made other bytes the second time (diffoscope shows how)"
members=$(tar -tzf "$source_archive")
expected_members=$(listed_files | tr '\0' '\n' | grep -v '^debian/' | LC_ALL=C sort | sed "s|^|$upstream/|")
[ "$members" = "$expected_members" ] ||
  fail "the source archive's members are not the tree's files but debian/, sorted: $(diff <(echo "$expected_members") <(echo "$members") | head -5)"
commit_date=$(TZ=UTC date -d "@$(git log -1 --format=%ct)" '+%Y-%m-%d %H:%M')
unexpected=$(TZ=UTC tar --numeric-owner -tvzf "$source_archive" |
  awk -v date="$commit_date" '($2 != "0/0" || $4 " " $5 != date || $1 !~ /^-rw(-r--r--|xr-xr-x)$/) && ++n <= 3')
[ -z "$unexpected" ] || fail "source archive members not owned by 0/0, dated $commit_date, 644 or 755: $unexpected"
[ "$(od -An -tx1 -j3 -N5 "$source_archive" | tr -d ' ')" = 0000000000 ] ||
  fail "the source archive's gzip header holds a name or a time"
echo "package: $(basename "$source_archive") by tools/scripts/make_source_archive.sh, the same bytes twice," \
  "$(echo "$members" | wc -l) files sorted, dated $commit_date UTC, owned by 0"
mkdir -p "$work/source"
tar -C "$work/source" -xzf "$source_archive"
tree=$work/source/$upstream  # the tree's files, as the source package has them
listed_files debian | tar --null -T - -cf - | tar -C "$tree" -xf -
cp -R "$tree" "$first/"
(cd "$first/$upstream" && quietly dpkg-buildpackage -us -uc -j"$(nproc)")
# The second build: another directory, later file times, another umask, one job.
second=$work/second
mkdir -p "$second"
cp -R "$tree" "$second/elsewhere"
(cd "$second/elsewhere" && find . -exec touch -h -d '2030-06-01 12:00:00' {} + &&
 umask 002 && quietly dpkg-buildpackage -us -uc -b -j1)
packages="libextlog$major libextlog$major-dbgsym libextlog-dev"
for package in $packages; do
  deb=${package}_${debian_version}_$arch.deb
  [ -e "$first/$deb" ] || fail "dpkg-buildpackage made no $deb"
  cmp -s "$first/$deb" "$second/$deb" || fail "$deb differs between two builds of the same tree (diffoscope shows how)"
done
debs=("$first"/*.deb)
[ ${#debs[@]} -eq 3 ] || fail "dpkg-buildpackage made other packages: ${debs[*]##*/}"
echo "package: $packages built twice by dpkg-buildpackage, byte for byte the same"
runtime_deb=$first/libextlog${major}_${debian_version}_$arch.deb
development_deb=$first/libextlog-dev_${debian_version}_$arch.deb
debug_deb=$first/libextlog$major-dbgsym_${debian_version}_$arch.deb
changes=$first/extlog_${debian_version}_$arch.changes
lintian -I --pedantic "$changes" >"$work/lintian.log" 2>"$work/lintian.err" ||
  { cat "$work/lintian.log" "$work/lintian.err" >&2; fail "lintian failed"; }
[ ! -s "$work/lintian.log" ] || { cat "$work/lintian.log" >&2; fail "lintian reports the above"; }
echo "  lintian -I --pedantic: nothing to report on the source package nor the binary ones"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
# The packages run on the host's libc: its record, so that dpkg sees
# libextlog2's dependency on it met.
dpkg-query -s "libc6:$arch" >"$root/var/lib/dpkg/status"
quietly dpkg --root="$root" -i "$runtime_deb" "$development_deb" "$debug_deb"
echo "package: $(basename "$runtime_deb"), $(basename "$development_deb") and $(basename "$debug_deb") installed under a scratch root"
usr=$root/usr
libdir=$usr/lib/$multiarch
in_package() {  # package file...: each file is in that package
  local package=$1 file
  for file in "${@:2}"; do
    dpkg --root="$root" -S "$file" 2>/dev/null | grep -Eq "^$package(:$arch)?: " || fail "$package lacks $file"
  done
}
in_package "libextlog$major" "/usr/lib/$multiarch/libextlog.so.$major" "/usr/lib/$multiarch/libextlog.so.$version"
in_package libextlog-dev /usr/include/extlog/extended_log.h /usr/share/man/man3/__log__D.3.gz \
  /usr/share/man/man3/__log__D_batch.3.gz /usr/share/man/man3/extlog_log.3.gz /usr/share/man/man3/extlog_log_batch.3.gz \
  "/usr/lib/$multiarch/libextlog.so" \
  "/usr/lib/$multiarch/libextlog.a" "/usr/lib/$multiarch/cmake/extlog/extlogConfig.cmake" \
  "/usr/lib/$multiarch/pkgconfig/extlog.pc" "/usr/lib/$multiarch/pkgconfig/extlog-static.pc"
for package in "libextlog$major" libextlog-dev; do
  in_package "$package" "/usr/share/doc/$package/copyright" "/usr/share/doc/$package/changelog.Debian.gz"
done
# debian/copyright states LICENSE: its copyright line, and its text as the
# Expat licence (Debian's name for the MIT licence of this wording).
licence_in_copyright=$(awk '/^License: Expat$/ { text = ""; inside = 1; next }
  inside && /^ / { line = substr($0, 2); if (line == ".") line = ""; text = text line "\n" }
  END { printf "%s", text }' debian/copyright)
[ "$licence_in_copyright" = "$(tail -n +5 LICENSE)" ] || fail "debian/copyright's licence text is not LICENSE's"
[ "Copyright (c) $(sed -n 's/^Copyright: //p' debian/copyright)" = "$(sed -n 3p LICENSE)" ] ||
  fail "debian/copyright's Copyright field is not LICENSE's: $(sed -n 3p LICENSE)"
shared_library=$(readlink -f "$libdir/libextlog.so")
build_id=$(readelf -n "$shared_library" | sed -n 's/^ *Build ID: //p')
in_package "libextlog$major-dbgsym" "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
depends=$(dpkg-deb -f "$development_deb" Depends)
[ "$depends" = "libextlog$major (= $debian_version)" ] ||
  fail "libextlog-dev depends on '$depends', not on libextlog$major of its own version"

# Multi-Arch: same: the instances of a package for two architectures hold
# the same files outside /usr/lib/<multiarch>/, which dpkg refuses to
# install otherwise; each is a copy of one source file (gzip -9n of one, the
# changelogs and the manual pages), which no architecture changes.
source_of() {  # installed file: the source file it copies
  case $1 in
    /usr/include/extlog/*) echo "math/${1##*/}" ;;
    /usr/share/doc/libextlog-dev/examples/*) echo "examples/${1#/usr/share/doc/libextlog-dev/examples/}" ;;
    /usr/share/man/man*/*.gz) local page=${1##*/}; echo "docs/man/${page%.gz}" ;;
    /usr/share/doc/*/copyright) echo debian/copyright ;;
    /usr/share/doc/*/changelog.Debian.gz) echo debian/changelog ;;
    /usr/share/doc/*/changelog.gz) echo CHANGELOG.md ;;
    /usr/share/lintian/overrides/*) echo "debian/${1##*/}.lintian-overrides" ;;
    *) return 1 ;;
  esac
}
for package in "libextlog$major" libextlog-dev; do
  [ "$(dpkg-deb -f "$first/${package}_${debian_version}_$arch.deb" Multi-Arch)" = same ] || fail "$package is not Multi-Arch: same"
  while read -r file; do
    if [ ! -f "$root$file" ] || [ -L "$root$file" ] || [[ $file == /usr/lib/$multiarch/* ]]; then continue; fi
    copied=$(source_of "$file") || fail "$package: $file, outside /usr/lib/$multiarch/, is no copy of a source file"
    if [[ $file == *.gz ]]; then reader=(zcat); else reader=(cat); fi
    cmp -s <("${reader[@]}" "$root$file") "$copied" || fail "$package: $file is not $copied"
  done < <(dpkg --root="$root" -L "$package")
done
echo "  Multi-Arch: same, each file outside /usr/lib/$multiarch/ a copy of a source file"

exported=$(nm -D --defined-only "$shared_library" | awk '{print $3}' | sort | paste -sd ' ')
[ "$exported" = "__log__D __log__D_batch" ] || fail "the shared library exports: $exported"
# The unit calls no function of another library; the stack protector of
# Debian's flags calls libc's __stack_chk_fail.
needed=$(readelf -d "$shared_library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | paste -sd ' ')
runtime_depends=$(dpkg-deb -f "$runtime_deb" Depends)
case $needed in
  "") ;;
  libc.so.6) [[ "$runtime_depends" == "libc6 ("* ]] || fail "libextlog$major needs libc.so.6, and depends on '$runtime_depends'" ;;
  *) fail "the shared library needs libraries other than libc: $needed" ;;
esac
echo "  the shared library exports $exported, needs ${needed:-no library}; libextlog$major depends on '$runtime_depends'"

# dpkg-shlibdeps on programs linked against the shared library, with the
# library's package unpacked as the tree it is looked for in first: a
# program that calls __log__D needs libextlog2 2.0.0, where the soname came
# in; one that calls __log__D_batch needs 2.1.0, where x and out may first
# overlap (shared_library_binding_test.c calls the batch alone: it defines
# its own __log__D).
shlibdeps=$work/shlibdeps
mkdir -p "$shlibdeps/debian/consumer/usr/bin" "$shlibdeps/debian/consumer/DEBIAN"  # DEBIAN: the root of a package tree
printf 'Source: consumer\n\nPackage: consumer\nArchitecture: any\n' >"$shlibdeps/debian/control"
dpkg-deb -R "$runtime_deb" "$shlibdeps/libextlog"
for case in examples/consumer/main.c:2.0.0 tests/package/shared_library_binding_test.c:2.1.0; do
  program=${case%:*} needs=${case#*:}
  cc "$program" -I"$usr/include/extlog" -L"$libdir" -lextlog -o "$shlibdeps/debian/consumer/usr/bin/consumer"
  substvars=$(cd "$shlibdeps" && dpkg-shlibdeps -O -Slibextlog debian/consumer/usr/bin/consumer 2>&1) ||
    fail "dpkg-shlibdeps: $substvars"
  [[ "$substvars" == *"libextlog$major (>= $needs)"* ]] ||
    fail "dpkg-shlibdeps gave $program no dependency on libextlog$major (>= $needs): $substvars"
  echo "  dpkg-shlibdeps, $program linked against the library: $substvars"
done

# 2. The consumers, CMake finding the package only where it is told to.
pkg_config() {  # libdir sysroot module argument...: pkg-config on the .pc files in libdir/pkgconfig
  env PKG_CONFIG_LIBDIR="$1/pkgconfig" ${2:+PKG_CONFIG_SYSROOT_DIR="$2"} pkg-config "${@:4}" "$3"
}
consumer_cmake() {  # prefix [-Dextlog_SHARED_LIBS=...]: configures examples/consumer
  rm -rf "$work/consumer"
  cmake -S examples/consumer -B "$work/consumer" -DCMAKE_PREFIX_PATH="$1" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF "${@:2}"
}
consumers() {  # prefix libdir sysroot choice:kind...: for each extlog_SHARED_LIBS choice (empty: unset), the kind it must link
  local prefix=$1 libdir=$2 sysroot=$3 case choice kind linked flags
  for case in "${@:4}"; do
    choice=${case%:*} kind=${case#*:}
    quietly consumer_cmake "$prefix" ${choice:+"-Dextlog_SHARED_LIBS=$choice"}
    quietly cmake --build "$work/consumer"
    if needs_libextlog "$work/consumer/consumer"; then linked=shared; else linked=static; fi
    [ "$linked" = "$kind" ] || fail "extlog_SHARED_LIBS=${choice:-(unset)} linked the $linked library, not the $kind one"
    ran env LD_LIBRARY_PATH="$libdir" "$work/consumer/consumer" 2
    echo "  CMake, extlog_SHARED_LIBS ${choice:-unset}, $kind: $output"
  done
  flags=$(pkg_config "$libdir" "$sysroot" extlog --cflags --libs)
  [[ "$flags" == *"$prefix"/* ]] || fail "extlog.pc under $prefix points elsewhere: $flags"
  # shellcheck disable=SC2086  # the flags are word lists
  cc examples/consumer/main.c $flags -o "$work/pc-consumer"
  needs_libextlog "$work/pc-consumer" || fail "extlog.pc linked the static library"
  ran env LD_LIBRARY_PATH="$libdir" "$work/pc-consumer" 10
  echo "  pkg-config extlog ($flags): $output"
}
consumers "$usr" "$libdir" "$root" OFF:static ON:shared :static
# As the installed system sees them, the flags name no system directory.
system_flags=$(pkg_config "$libdir" "" extlog --cflags --libs | sed 's/ *$//')
[ "$system_flags" = "-I/usr/include/extlog -lextlog" ] ||
  fail "extlog.pc, installed in /usr, gives '$system_flags', not '-I/usr/include/extlog -lextlog'"
echo "  pkg-config extlog, as the installed system reads it: $system_flags"
# shellcheck disable=SC2046
cc examples/consumer/main.c $(pkg_config "$libdir" "$root" extlog-static --cflags --libs) -o "$work/pc-static"
! needs_libextlog "$work/pc-static" || fail "extlog-static.pc linked the shared library"
ran "$work/pc-static" 10
echo "  pkg-config extlog-static, no libextlog to load: $output"
# shellcheck disable=SC2046
cc tests/package/shared_library_binding_test.c $(pkg_config "$libdir" "$root" extlog --cflags --libs) -o "$work/binding"
ran env LD_LIBRARY_PATH="$libdir" "$work/binding" tests/data/golden.txt
echo "  $output"

# 3. The header through -I, every warning an error.
include_flags=$(pkg_config "$libdir" "$root" extlog --cflags)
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
quietly cmake -DC_COMPILERS="gcc;clang" -DCXX_COMPILERS="g++;clang++" -DINCLUDE_DIR="$usr/include/extlog" \
  -P tests/package/header_standards_test.cmake
sed -n 's/^-- extended_log.h builds/  extended_log.h builds/p' "$work/step.log"

# 4. The shared library alone, installed elsewhere than configured, which
# must never exist.
configured=$work/configured-prefix
moved=$work/moved-prefix
quietly cmake --preset library -B "$work/shared-only" -DEXTLOG_STATIC_AND_SHARED=OFF -DBUILD_SHARED_LIBS=ON \
  -DCMAKE_INSTALL_PREFIX="$configured"
quietly cmake --build "$work/shared-only" -j "$(nproc)"
quietly cmake --install "$work/shared-only" --prefix "$moved"
[ ! -e "$configured" ] || fail "cmake --install --prefix wrote into the configured prefix"
[ ! -e "$moved/lib/pkgconfig/extlog-static.pc" ] || fail "extlog-static.pc installed without the static library"
echo "package: the shared library alone, installed with cmake --install --prefix elsewhere than configured:"
consumers "$moved" "$moved/lib" "" :shared ON:shared
if consumer_cmake "$moved" -Dextlog_SHARED_LIBS=OFF >"$work/step.log" 2>&1 ||
   ! grep -q "package has only the shared" "$work/step.log"; then
  cat "$work/step.log" >&2; fail "extlog_SHARED_LIBS=OFF was not refused by a package with only the shared library"
fi
echo "  CMake, extlog_SHARED_LIBS OFF: refused, the package has only the shared library"

# 5. The unit built with the program: FetchContent from the upstream source
# archive (a file, no network) and from the tree itself
# (FETCHCONTENT_SOURCE_DIR_EXTLOG: nothing downloaded or unpacked), and
# add_subdirectory of the tree. The program's include path holds the headers
# the package installs, and nothing else.
headers_in() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | paste -sd ' '; }
public_headers=$(headers_in "$usr/include/extlog")
echo "package: the unit built with the program that uses it:"
for example in "fetchcontent-archive fetchcontent -DEXTLOG_URL=$source_archive" \
               "fetchcontent-tree fetchcontent -DFETCHCONTENT_SOURCE_DIR_EXTLOG=$PWD" \
               "subdirectory subdirectory"; do
  read -r case name arguments <<<"$example"
  tree=$work/$case
  # shellcheck disable=SC2086  # the arguments are a word list
  quietly cmake -S "examples/$name" -B "$tree" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $arguments
  quietly cmake --build "$tree" -j "$(nproc)"
  include_dirs=$(grep -o '"command": "[^"]*consumer/main\.c' "$tree/compile_commands.json" | grep -o -- '-I[^ ]*' |
                 sed 's/^-I//')
  [ -n "$include_dirs" ] || fail "$case: the program has no include directory of extlog"
  for dir in $include_dirs; do
    [ "$(headers_in "$dir")" = "$public_headers" ] ||
      fail "$case: the program's include directory $dir holds $(headers_in "$dir"), not $public_headers"
  done
  [ -z "$(find "$tree" -name golden_replay -o -name extlog-accuracy)" ] || fail "$case: extlog's tests or tools were built"
  if [ "$case" = fetchcontent-tree ] && [ -e "$tree/_deps/extlog-src" ]; then fail "$case: FetchContent made a copy of the tree"; fi
  ran "$tree/consumer" 2
  echo "  $case: $output; the include path holds $public_headers alone"
done

# 6. The autopkgtest, against the packages under the scratch root.
echo "package: the autopkgtest (debian/tests/examples) against them:"
for way in cmake pkg-config; do
  mkdir "$work/autopkgtest-$way"
  quietly env CMAKE_PREFIX_PATH="$usr" PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root" \
    LD_LIBRARY_PATH="$libdir" AUTOPKGTEST_TMP="$work/autopkgtest-$way" debian/tests/examples "$way"
  sed 's/^/  /' "$work/step.log"
done

# 7. Debian's i386, whose baseline has x87 arithmetic and no SSE: the
# packages cross-built from the same source package (a cross build runs no
# test of its own), lintian silent on them, their library x87 code alone;
# the golden replay and the flush test, built as Debian builds for i386,
# against the shared library of the package, on the machine itself and
# under qemu-i386 on a CPU without SSE (pentium2).
i386=$work/i386
mkdir -p "$i386"
cp "$source_archive" "$i386/"
cp -R "$work/source/$upstream" "$i386/"
(cd "$i386/$upstream" && quietly env DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -ai386 -us -uc -b -d -j"$(nproc)")
lintian -I --pedantic "$i386/extlog_${debian_version}_i386.changes" >"$work/lintian.log" 2>"$work/lintian.err" ||
  { cat "$work/lintian.log" "$work/lintian.err" >&2; fail "lintian failed on the i386 packages"; }
[ ! -s "$work/lintian.log" ] || { cat "$work/lintian.log" >&2; fail "lintian reports the above on the i386 packages"; }
for package in "libextlog$major" libextlog-dev; do
  dpkg-deb -x "$i386/${package}_${debian_version}_i386.deb" "$i386/root"
done
i386_libdir=$i386/root/usr/lib/i386-linux-gnu
! i686-linux-gnu-objdump -d "$i386_libdir/libextlog.so.$version" | grep -q '%xmm' ||
  fail "the i386 library holds SSE instructions"
for program in golden_replay flush_modes_test; do
  i686-linux-gnu-g++ -std=c++20 -O2 -Itests -I"$i386/root/usr/include/extlog" "tests/$program.cpp" \
    -L"$i386_libdir" -lextlog -o "$i386/$program"
done
echo "package: the i386 packages, cross-built, lintian silent, x87 code alone in the library:"
for runner in "" "qemu-i386 -cpu pentium2 -L /usr/i686-linux-gnu"; do
  # shellcheck disable=SC2086  # the runner is a word list
  ran env LD_LIBRARY_PATH="$i386_libdir" $runner "$i386/golden_replay" tests/data/golden.txt "Debian's i386 library"
  echo "  ${runner:-natively}: $output"
  # shellcheck disable=SC2086
  ran env LD_LIBRARY_PATH="$i386_libdir" $runner "$i386/flush_modes_test" "Debian's i386 library"
  echo "$output" | sed 's/^/    /'
done
echo "package: all passed"
