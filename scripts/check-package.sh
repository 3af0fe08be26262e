#!/usr/bin/env bash
# Builds the Debian package of a configured and built folder (cpack -G DEB)
# and checks it without installing it: its files, that it depends on the
# package of every library the door links, and that the door it holds runs.
set -euo pipefail
build=${1:?usage: scripts/check-package.sh BUILD_FOLDER}

if ! output=$(cd "$build" && cpack -G DEB 2>&1); then
  echo "$output"
  exit 1
fi
package=$(ls -t "$build"/quorvix_*.deb | head -n 1)
contents=$(dpkg-deb --contents "$package")
for file in ./usr/bin/quorvix ./usr/share/man/man1/quorvix.1 ./usr/share/doc/quorvix/README.md; do
  grep -q " $file\$" <<<"$contents" || { echo "not in $package: $file"; exit 1; }
done

depends=$(dpkg-deb -f "$package" Depends)
# Each library as the loader finds it, and the package that owns that file
# (dpkg may know it under /lib where the loader says /usr/lib, or the other way).
while read -r library path; do
  owner=""
  for candidate in "$path" "${path#/usr}" "/usr$path"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1) && [[ -n $owner ]] && break
  done
  [[ -n $owner ]] || { echo "no package owns $library ($path)"; exit 1; }
  sed 's/, /\n/g; s/ *([^)]*)//g; s/ *|[^\n]*//g' <<<"$depends" | grep -qxF "$owner" || {
    echo "$package does not depend on $owner (for $library): $depends"; exit 1; }
done < <(ldd "$build/quorvix" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}')

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$package" "$unpacked"
version=$("$unpacked/usr/bin/quorvix" --version)
[[ $version == quorvix* ]] || { echo "the packaged door's --version says: $version"; exit 1; }
echo "$(basename "$package"): $version; depends on $depends"
