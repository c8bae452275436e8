#!/usr/bin/env bash
# What an installed Tarnis brings, checked on the installed tree and in the Debian package:
# every file in its place, the desktop entry and the AppStream metadata valid, the icons
# drawn at their sizes, and a package whose Depends name the libraries the program links.
#   package_contents_test.sh <prepared folder> <source folder> <application id>
set -euo pipefail
out=$1 source=$2 id=$3
tree=$out/tree
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

sizes=(16 22 24 32 48 64 128 256)
expected=(
    usr/bin/tarnis
    "usr/share/applications/$id.desktop"
    "usr/share/metainfo/$id.metainfo.xml"
    usr/share/tarnis/tarnis.hlp
    usr/share/doc/tarnis/copyright
    usr/share/doc/tarnis/changelog.gz
    usr/share/man/man1/tarnis.1.gz
)
for size in "${sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
want=$(printf '%s\n' "${expected[@]}" | sort)

echo "== the installed tree"
have=$(cd "$tree" && find . -type f | sed 's|^\./||' | sort)
[[ $have == "$want" ]] || fail "installed files:"$'\n'"$have"$'\n'"expected:"$'\n'"$want"
for size in "${sizes[@]}"; do
    icon="$tree/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    description=$(file -b "$icon")
    [[ $description == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
        fail "$icon: $description"
done
cmp "$tree/usr/share/tarnis/tarnis.hlp" "$source/assets/help/tarnis.html" ||
    fail "the installed help is not the shipped document"

entry="$tree/usr/share/applications/$id.desktop"
for line in 'Type=Application' 'Exec=tarnis' "Icon=$id" 'Categories=Network;FileTransfer;' \
    'Name=Tarnis'; do
    grep -qxF "$line" "$entry" || fail "$entry lacks $line"
done
grep -q '^Name\[zh_CN\]=.' "$entry" || fail "$entry has no Chinese name"
grep -q '^Comment=.' "$entry" || fail "$entry has no comment"

echo "== desktop-file-validate $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate"
echo "passed"
metainfo="$tree/usr/share/metainfo/$id.metainfo.xml"
echo "== appstreamcli validate --no-net $metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q '<screenshot type="default">' "$metainfo" || fail "no screenshot"
grep -q '<release version=' "$metainfo" || fail "no release"
grep -qF '<project_license>MIT</project_license>' "$metainfo" || fail "no project licence"
grep -qF '<metadata_license>CC0-1.0</metadata_license>' "$metainfo" || fail "no metadata licence"

echo "== the documents"
# The copyright file is machine-readable (python3-debian parses it strictly) and carries the
# terms of LICENSE.
/usr/bin/python3 - "$tree/usr/share/doc/tarnis/copyright" "$source/LICENSE" <<'PYTHON' ||
import sys
from debian import copyright

with open(sys.argv[1], encoding="utf-8") as f:
    parsed = copyright.Copyright(f, strict=True)
with open(sys.argv[2], encoding="utf-8") as f:
    licence = f.read()
assert parsed.header.upstream_name == "Tarnis", parsed.header.upstream_name
files = parsed.find_files_paragraph("usr/bin/tarnis")
assert files is not None and files.license.synopsis == "MIT", "no MIT licence for Files: *"
assert "Copyright (c) " + files.copyright in licence, files.copyright
terms = [p for p in parsed.all_license_paragraphs() if p.license.synopsis == "MIT"]
assert len(terms) == 1, "no single MIT license paragraph"
words = " ".join(terms[0].license.text.split())
assert words and words in " ".join(licence.split()), "the terms are not those of LICENSE"
PYTHON
    fail "the copyright file"
# The changelog is a Debian one whose newest entry is this version, of the day of the
# release the metadata names.
changelog=$(mktemp)
trap 'rm -f "$changelog"' EXIT
zcat "$tree/usr/share/doc/tarnis/changelog.gz" >"$changelog" || fail "changelog.gz"
version=$(dpkg-parsechangelog -l "$changelog" -S Version) || fail "dpkg-parsechangelog"
released=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%Y-%m-%d)
packageVersion=$(dpkg-deb -f "$out"/package/*.deb Version)
[[ $version == "$packageVersion" ]] || fail "changelog version $version, package $packageVersion"
grep -qF "<release version=\"$version\" date=\"$released\">" "$metainfo" ||
    fail "the metadata has no release $version of $released"
# The manual page: its NAME line as whatis reads it, and no warning from man.
manual="$tree/usr/share/man/man1/tarnis.1.gz"
lexgrog "$manual" | grep -qF ': "tarnis - ' || fail "lexgrog: $(lexgrog "$manual")"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man warns: $warnings"
for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT; do
    zgrep -qx "\.SH $section" "$manual" || fail "the manual page has no $section"
done
for name in XDG_CONFIG_HOME ZELM.ini ZELM.txt tarnis.log http_proxy GB18030; do
    zgrep -qF "$name" "$manual" || fail "the manual page does not mention $name"
done
echo "passed"

echo "== the Debian package"
packages=("$out"/package/*.deb)
deb=${packages[0]}
dpkg-deb -c "$deb"
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
outside=$(grep -v '^\./usr/' <<<"$listing" | grep -vx '\./' || true)
[[ -z $outside ]] || fail "entries outside /usr: $outside"
packaged=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ {print $6}' | sed 's|^\./||' | sort)
[[ $packaged == "$want" ]] || fail "packaged files:"$'\n'"$packaged"
for file in "${expected[@]}"; do
    [[ $file == usr/bin/tarnis ]] && continue # stripped in the package
    cmp "$tree/$file" "$out/unpacked/$file" || fail "$file differs in the package"
done
[[ -x $out/unpacked/usr/bin/tarnis ]] || fail "the packaged program is not executable"

dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends Recommends Description
[[ $(dpkg-deb -f "$deb" Package) == tarnis ]] || fail "package name"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no maintainer"
[[ -n $(dpkg-deb -f "$deb" Description) ]] || fail "no description"

# Every library the program links is named in Depends by the package that holds it.
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(sed 's/([^)]*)//g' <<<"$depends" | tr ',|' '\n\n' | tr -d ' ')
owner() {
    local path=$1 real
    real=$(realpath "$path")
    for candidate in "$path" "$real" "/usr$real" "${real#/usr}"; do
        dpkg-query -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 && return 0
    done
    return 1
}
program="$out/unpacked/usr/bin/tarnis"
libraries=$(readelf -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
[[ -n $libraries ]] || fail "the program links no shared library?"
for soname in $libraries; do
    path=$(ldd "$program" | awk -v name="$soname" '$1 == name {print $3}')
    [[ -n $path ]] || fail "$soname is not found on this system"
    package=$(owner "$path") || fail "no package holds $path"
    grep -qxF "$package" <<<"$depended" ||
        fail "Depends lacks $package (for $soname): $depends"
done
echo "all package checks passed"
