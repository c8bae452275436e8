#!/usr/bin/env bash
# Installs what is missing, builds Tarnis for release with Debian's hardened flags, writes its
# Debian package into build/ (tarnis_<version>_<architecture>.deb) and checks it with
# lintian. Install it with
#   sudo apt install ./build/tarnis_<version>_<architecture>.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" --package
build=$root/build/release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DTARNIS_DPKG_BUILDFLAGS=ON >/dev/null
cmake --build "$build"
staging=$build/package
rm -rf "$staging"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$staging" >"$build/cpack.log" 2>&1 || {
    cat "$build/cpack.log"
    exit 1
}
packages=("$staging"/*.deb)
cp "${packages[0]}" "$root/build/"
deb=$root/build/$(basename "${packages[0]}")
echo
echo "Wrote $deb:"
dpkg-deb -f "$deb" Package Version Architecture Depends
echo
"$root/tools/lint-package.sh" "$deb"
echo
echo "Install it with:  sudo apt install ./build/$(basename "$deb")"
