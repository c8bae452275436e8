#!/usr/bin/env bash
# shellcheck disable=SC1091,SC2016 # the single-quoted $ are for apt-get and the inner shells
# Runs the README's test command on a fresh Debian 13 (trixie), as a new user would:
#  1. makes a minimal Debian 13 root with debootstrap from this machine's own Debian archive;
#  2. clones this repository into it: a git clone, so it checks the commit checked out here
#     (HEAD), without uncommitted changes;
#  3. an ordinary user with sudo runs tools/install-deps.sh --test there, archive reachable;
#  4. that user runs tools/test.sh with no network but loopback, so its install step has
#     to be the quick no-op it is when everything is there.
# Run as root (debootstrap, chroot and mounts need it). build/debian13/ keeps the fresh root
# as a tarball and the downloaded packages between runs; delete the tarball to start from a
# newer trixie. Each run unpacks a new root, kept after a failure for a look inside.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ $(id -u) -ne 0 ]]; then
    exec sudo "$0" "$@"
fi
# Everything is mounted in a mount namespace of our own: even when this script is killed,
# nothing stays mounted in the tree that the next run removes.
if [[ "${TARNIS_CHECK_NAMESPACE:-}" != 1 ]]; then
    TARNIS_CHECK_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

release=trixie
user=tester
cache="$root/build/debian13"
tarball="$cache/$release-minbase.tar.gz"
newroot="$cache/root"
mkdir -p "$cache/apt-archives"

if ! command -v debootstrap >/dev/null; then
    apt-get update -q
    apt-get install -y -q --no-install-recommends debootstrap
fi

# This machine's Debian repositories ("URI release"), with its release renamed to trixie:
# bookworm, bookworm-updates and bookworm-security become trixie, trixie-updates and
# trixie-security on the same mirrors. Without any, the public mirrors.
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-none}")
mapfile -t repositories < <(
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' 2>/dev/null |
        awk -v from="$host_release" -v to="$release" \
            '$2 == from || index($2, from "-") == 1 { sub("^" from, to, $2); print }' | sort -u)
if [[ ${#repositories[@]} -eq 0 ]]; then
    repositories=("http://deb.debian.org/debian/ $release"
                  "http://deb.debian.org/debian/ $release-updates"
                  "http://deb.debian.org/debian-security/ $release-security")
fi
mirror=$(printf '%s\n' "${repositories[@]}" | awk -v r="$release" '$2 == r { print $1; exit }')
echo "=== Debian 13 from $mirror"

if [[ ! -f "$tarball" ]]; then
    echo "=== debootstrap $release (once; kept in $tarball)"
    rm -rf --one-file-system "$cache/bootstrap"
    debootstrap --variant=minbase --include=sudo,passwd "$release" "$cache/bootstrap" "$mirror"
    tar -C "$cache/bootstrap" --numeric-owner -czf "$tarball.part" .
    mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$cache/bootstrap"
fi

echo "=== a new root in $newroot"
rm -rf --one-file-system "$newroot"
mkdir -p "$newroot"
tar -C "$newroot" --numeric-owner -xzf "$tarball"

mounted=()
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
    done
    mounted=()
}
trap unmount_all EXIT
mount_in_root() { # mount_in_root <where in the root> <mount args...>
    local target="$newroot$1"; shift
    mount "$@" "$target"
    mounted+=("$target")
}
mount_in_root /proc -t proc proc
mount_in_root /sys --bind /sys
mount_in_root /dev --bind /dev
mount_in_root /dev/pts --bind /dev/pts
mount_in_root /dev/shm -t tmpfs -o mode=1777 tmpfs
mount_in_root /var/cache/apt/archives --bind "$cache/apt-archives"

printf 'deb %s main\n' "${repositories[@]}" >"$newroot/etc/apt/sources.list"
cp /etc/resolv.conf "$newroot/etc/resolv.conf"
printf '127.0.0.1 localhost\n127.0.1.1 %s\n::1 localhost\n' "$(uname -n)" >"$newroot/etc/hosts"
# Packages do not start their services (nginx) in the root, on this machine's network.
printf '#!/bin/sh\nexit 101\n' >"$newroot/usr/sbin/policy-rc.d"
chmod +x "$newroot/usr/sbin/policy-rc.d"
chroot "$newroot" useradd --create-home --shell /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$newroot/etc/sudoers.d/$user"
chmod 0440 "$newroot/etc/sudoers.d/$user"

echo "=== git clone of $(git -C "$root" rev-parse --short HEAD) ($(git -C "$root" rev-parse --abbrev-ref HEAD))"
[[ -z "$(git -C "$root" status --porcelain)" ]] ||
    echo "note: uncommitted changes here are not part of the check"
clone="/home/$user/tarnis"
git clone --quiet --no-hardlinks "$root" "$newroot$clone"
chroot "$newroot" chown -R "$user:$user" "$clone"

# The ordinary user, in the clone, with the environment of a fresh login; CI=true as on the
# CI machines, so that a test missing a tool the install script should have brought fails.
as_user=(chroot "$newroot" runuser -u "$user" -- env -i HOME="/home/$user" USER="$user"
         LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 CI=true
         bash -c 'cd "$HOME/tarnis" && exec "$@"' bash)

echo "=== tools/install-deps.sh --test (archive reachable)"
SECONDS=0
"${as_user[@]}" tools/install-deps.sh --test
install_time=$SECONDS

echo "=== tools/test.sh (loopback only)"
SECONDS=0
status=0
unshare --net bash -c 'ip link set lo up && exec "$@"' bash "${as_user[@]}" tools/test.sh ||
    status=$?
test_time=$SECONDS

unmount_all
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
if [[ $status -ne 0 ]]; then
    echo "Debian 13: tools/test.sh FAILED (install $(minutes $install_time)," \
        "tests $(minutes $test_time)); the root stays in $newroot"
    exit 1
fi
rm -rf --one-file-system "$newroot"
echo "Debian 13: tools/test.sh passed (install $(minutes $install_time), tests $(minutes $test_time))."
