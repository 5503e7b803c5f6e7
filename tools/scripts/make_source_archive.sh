#!/usr/bin/env bash
# tools/scripts/make_source_archive.sh [DIRECTORY]: writes the upstream source
# archive of the Debian source package, DIRECTORY/extlog_<version>.orig.tar.gz
# (by default in the parent directory of the tree, where dpkg-buildpackage
# looks for it), and prints its path. It holds the tree's files as git sees
# them (tracked, or new and not ignored), debian/ left out, under
# extlog-<version>/, <version> the one of CMakeLists.txt.
#
# The same files give the same bytes, whoever runs it, when and with what
# umask: the names sorted bytewise, every file dated by the last commit,
# owner and group 0 without names, permissions 644, or 755 for a file with an
# executable bit, no directory entries, GNU tar's format (no extended header
# with access or change times), gzip -n (no name, no time in its header).
set -euo pipefail
cd "$(dirname "$0")/../.."
directory=${1:-..}
[ -d "$directory" ] || { echo "make_source_archive: no directory $directory" >&2; exit 2; }
git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "make_source_archive: $PWD is not a git work tree: the archive holds the files git lists" >&2; exit 2; }

version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt | head -1)
[ -n "$version" ] || { echo "make_source_archive: no VERSION in CMakeLists.txt" >&2; exit 1; }
last_commit=$(git log -1 --format=%ct)
archive=$directory/extlog_$version.orig.tar.gz
trap 'rm -f "$archive.partial"' EXIT

git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
  case $file in debian/*) continue ;; esac
  if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi  # (not a file deleted and not yet committed)
done | LC_ALL=C sort -z |
  tar --null --no-recursion -T - --format=gnu --mtime="@$last_commit" --owner=0 --group=0 --numeric-owner \
      --mode='a+rX,u+w,go-w' --transform="flags=rh;s|^|extlog-$version/|" -cf - |
  gzip -9n >"$archive.partial"
mv "$archive.partial" "$archive"
echo "$archive"
