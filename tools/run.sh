#!/usr/bin/env bash
# Installs what is missing, builds Tarnis for release (with Debian's hardened flags, as the
# package is built) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DTARNIS_DPKG_BUILDFLAGS=ON >/dev/null
cmake --build "$root/build/release" --target tarnis
exec "$root/build/release/tarnis"
