#!/usr/bin/env bash
# Runs lintian on a Debian package with every tag shown (pedantic, informational and
# experimental ones too), prints all it says, and fails on any error or warning.
#   tools/lint-package.sh <package.deb>
# tools/package.sh checks the package it writes with it, and so does the install test.
set -euo pipefail
[[ $# -eq 1 && -f $1 ]] || { echo "usage: $0 <package.deb>" >&2; exit 2; }
deb=$(realpath "$1")

# lintian advises against running as root, and rightly: it unpacks what it is given. As
# root it runs as nobody, on a copy of the package in a folder of nobody's own.
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    chmod 755 "$work"
    install -m 644 "$deb" "$work/"
    deb=$work/$(basename "$deb")
    mkdir "$work/home"
    chown 65534:65534 "$work/home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups
             env HOME="$work/home" TMPDIR="$work/home")
fi

status=0
output=$("${as_user[@]}" lintian --pedantic --display-info --display-experimental \
    --show-overrides --fail-on error,warning "$deb" 2>&1) || status=$?
echo "== lintian $(basename "$deb")"
[[ -n $output ]] && echo "$output"
if [[ $status -ne 0 ]] || grep -q '^[EW]: ' <<<"$output"; then
    echo "FAIL: lintian reports errors or warnings (exit status $status)" >&2
    exit 1
fi
echo "lintian: no errors, no warnings"
