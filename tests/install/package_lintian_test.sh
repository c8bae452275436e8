#!/usr/bin/env bash
# lintian on the Debian package (tools/lint-package.sh): no error and no warning. Of the
# lower levels it may show only the hardening tags, and only when the build was made
# without Debian's hardened flags (TARNIS_DPKG_BUILDFLAGS, which the release and the test
# command use).
#   package_lintian_test.sh <prepared folder> <source folder> <ON|OFF: hardened build>
set -euo pipefail
out=$1 source=$2 hardened=$3
packages=("$out"/package/*.deb)
report=$("$source/tools/lint-package.sh" "${packages[0]}") || {
    echo "$report"
    exit 1
}
echo "$report"
tags=$(grep '^[A-Z]: ' <<<"$report" || true)
if [[ $hardened != ON ]]; then
    tags=$(grep -v '^I: tarnis: hardening-' <<<"$tags" || true)
fi
[[ -z $tags ]] || {
    echo "FAIL: lintian tags besides errors and warnings:"$'\n'"$tags" >&2
    exit 1
}
echo "passed"
