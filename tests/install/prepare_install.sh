#!/usr/bin/env bash
# Installs the build into a tree of its own (cmake --install with DESTDIR, as a packager
# does), builds the Debian package with CPack and unpacks it with dpkg -x: what the other
# install tests look at and run.
#   prepare_install.sh <build folder> <output folder>
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
if ! DESTDIR="$out/tree" cmake --install "$build" --prefix /usr >"$out/install.log" 2>&1; then
    cat "$out/install.log"
    exit 1
fi
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/package" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    exit 1
fi
packages=("$out"/package/*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || { echo "no single .deb in $out/package"; exit 1; }
dpkg -x "${packages[0]}" "$out/unpacked"
echo "installed into $out/tree, packaged as ${packages[0]}"
