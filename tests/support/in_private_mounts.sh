#!/usr/bin/env bash
# in_private_mounts.sh <mounts> <command...>
# Runs the shell commands <mounts> (mount calls; "$@" there is the command) in a mount
# namespace of its own, then the command in it, as the calling user: nobody else sees the
# mounts, and they go with the command. Root does this directly; an ordinary user in a user
# namespace of its own or, where the system allows none (a chroot, a locked-down kernel),
# through sudo, and runs the command as itself again.
set -euo pipefail
mounts=$1
shift
namespace=(unshare --mount)
as_user=()
if [[ $(id -u) -ne 0 ]]; then
    if unshare --map-root-user --mount true 2>/dev/null; then
        namespace=(unshare --map-root-user --mount)
    else
        namespace=(sudo -n -E unshare --mount)
        as_user=(setpriv --reuid="$(id -u)" --regid="$(id -g)" --clear-groups)
    fi
fi
# Private, so the mounts stay in the namespace. In a chroot, whose root is no mount point,
# that cannot be asked for; the namespace around a chroot must be private already (as
# tools/check-debian13.sh makes it).
propagation=(--propagation private)
"${namespace[@]}" "${propagation[@]}" true 2>/dev/null || propagation=(--propagation unchanged)
exec "${namespace[@]}" "${propagation[@]}" \
    bash -c "$mounts"' && exec "$@"' bash "${as_user[@]}" "$@"
