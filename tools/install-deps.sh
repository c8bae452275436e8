#!/usr/bin/env bash
# Installs the Debian packages Tarnis needs and that are not there yet.
#   tools/install-deps.sh          what building and running needs
#   tools/install-deps.sh --test   that, plus what the test suite and the fuzzers need
#   tools/install-deps.sh --bench  that, plus the peers bench/run.sh compares with
#   tools/install-deps.sh --package  that, plus what building the Debian package needs
# A quick no-op when everything is installed: apt-get runs only for missing packages.
# Every name must exist on Debian 12 and 13 alike: no versioned names (libclang-rt-dev follows
# the release's default clang) and no transitional ones (pkgconf, not pkg-config).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkgconf
    qt6-base-dev libgl-dev
    libcurl4-openssl-dev libgif-dev zlib1g-dev
    fonts-wqy-microhei fonts-dejavu-core
    qt6-translations-l10n
)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(libgtest-dev libgmock-dev nginx-light clang libclang-rt-dev
               xvfb imagemagick x11-utils openbox dbus-daemon openssl libssl-dev)
fi
if [[ "${1:-}" == "--test" ]]; then
    # tools/screenshot.sh and the frame test: a window manager that shows a close box only
    # where asked to, and a way to press keys in a window
    packages+=(icewm xdotool)
    # the font test: the platform themes that set a desktop's font in Qt programs outside KDE
    packages+=(qt6ct qt6-gtk-platformtheme)
fi
if [[ "${1:-}" == "--package" || "${1:-}" == "--test" ]]; then
    # cpack's DEB generator: dpkg-shlibdeps for Depends, file to find the programs; the
    # hardened flags (dpkg-buildflags); lintian to check the package
    packages+=(dpkg-dev file lintian)
fi
if [[ "${1:-}" == "--test" ]]; then
    # the installed program's tests: its desktop entry and AppStream metadata validated,
    # its copyright file parsed, its manual page read
    packages+=(desktop-file-utils appstream python3-debian man-db)
fi
if [[ "${1:-}" == "--bench" ]]; then
    packages+=(nginx-light curl wget aria2 bc openssl python3)
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

# The tests run nginx themselves, on 127.0.0.1 and a port of their own. A web server that is
# installed only for them must not start for the whole network on port 80, now or at boot,
# nor fail to install where port 80 is taken: while it is installed, services are not
# started (policy-rc.d), and its service is left disabled. An nginx that was there before
# is not touched.
fresh_nginx=false
if [[ " ${missing[*]} " == *" nginx-light "* && ! -e /usr/sbin/nginx ]]; then
    fresh_nginx=true
fi
policy=/usr/sbin/policy-rc.d
if $fresh_nginx && [[ ! -e $policy ]]; then
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
    printf '#!/bin/sh\n# tools/install-deps.sh: no service starts while it installs\nexit 101\n' |
        "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
fi

"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

if $fresh_nginx && command -v systemctl >/dev/null; then
    "${sudo[@]}" systemctl disable --quiet nginx.service 2>/dev/null || true
fi
