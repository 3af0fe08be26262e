#!/usr/bin/env bash
# Installs what building and testing quorvix needs, from Debian's packages.
# Does nothing when everything is there already.
set -euo pipefail

packages=(cmake ninja-build g++ clang clang-format pkg-config libncurses-dev libsqlite3-dev
          libvterm-dev libgtest-dev libgmock-dev libbenchmark-dev tmux groff-base python3 dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
