#!/usr/bin/env bash
# Runs the program as its users do, on a virtual screen, and checks where the settings
# window's saves land and that the next start reads them back (by downloading the saved
# address into the saved folder). Nothing may ever be written beside an installed program.
#   program_run_test.sh <mode> <build folder> <prepared folder>
# Modes:
#   portable         a copy of the program in a folder of its own: settings beside it;
#                    F1 there finds no help and does nothing
#   read-only-mount  the same folder bind-mounted read-only in a mount namespace of its
#                    own (root passes permission bits, not a read-only mount): settings in
#                    $XDG_CONFIG_HOME/tarnis
#   other-user       the folder not writable by the user, the program run as an
#                    unprivileged user (setpriv): settings in ~/.config/tarnis
#   installed        the Debian package unpacked with dpkg -x, run as root, who could
#                    write beside it: settings in $XDG_CONFIG_HOME/tarnis; F1 shows the
#                    installed help
#   settings-kept    a read-only folder that already holds ZELM.ini and ZELM.txt: they are
#                    read from there, and a save in the settings window writes nowhere: the
#                    window says so, for the folder and for the list, and stays open
set -euo pipefail
mode=$1 build=$2 prepared=$3
source "$(dirname "$0")/session.sh"

start_screen
start_web
head -c 300000 /dev/urandom >"$work/www/sample.bin"
chmod 644 "$work/www/sample.bin"
address="http://127.0.0.1:$web_port/sample.bin"
target=$work/target
mkdir -p "$target"
export XDG_CONFIG_HOME=$work/config

# A portable copy: the built program alone in a folder of its own.
portable=$work/portable
mkdir -p "$portable"
cp "$build/tarnis" "$portable/tarnis"

# The read-only bind mount, in a mount namespace of its own: the folder stays as it is for
# everyone else.
read_only() { # read_only <folder> <command...>
    local folder=$1
    shift
    "$(dirname "$0")/../support/in_private_mounts.sh" \
        "mount --bind '$folder' '$folder' && mount -o remount,bind,ro '$folder' '$folder'" "$@"
}

# The program handles its input in order: once the About window, asked for after F1, is on
# the screen, a help window that F1 had opened would be on it too.
expect_no_help() {
    activate "$main_window"
    keys F1
    click 324 217 # 关于
    activate '^关于$'
    if xdotool search --onlyvisible --name '^Tarnis1\.0 帮助$' >/dev/null 2>&1; then
        fail "F1 opened a help window without a help file"
    fi
    keys Escape
    wait_window_gone '^关于$'
}

expect_help() {
    activate "$main_window"
    keys F1
    activate '^Tarnis1\.0 帮助$'
    keys Escape
    wait_window_gone '^Tarnis1\.0 帮助$'
}

# run <command...>: one session of the program that saves the settings, then one that
# downloads what they name.
save_then_download() {
    start_program "$@"
    save_settings "$address" "$target"
    quit_program
    start_program "$@"
    download_listed
    quit_program
    cmp "$target/sample.bin" "$work/www/sample.bin" || fail "the saved address was not downloaded"
}

mode_of() { stat -c %a "$1"; }

case $mode in
portable)
    start_program "$portable/tarnis"
    expect_no_help
    quit_program
    save_then_download "$portable/tarnis"
    expect_settings "$portable" "$address" "$target"
    [[ ! -e $XDG_CONFIG_HOME/tarnis ]] || fail "a portable copy wrote into $XDG_CONFIG_HOME"
    ;;
read-only-mount)
    save_then_download read_only "$portable" "$portable/tarnis"
    expect_settings "$XDG_CONFIG_HOME/tarnis" "$address" "$target"
    [[ $(mode_of "$XDG_CONFIG_HOME/tarnis") == 700 ]] || fail "the settings folder is not private"
    expect_only "$portable" tarnis
    ;;
other-user)
    home=$work/home
    mkdir -p "$home"
    chmod 555 "$portable"
    user=(env -u XDG_CONFIG_HOME HOME="$home")
    if [[ $(id -u) -eq 0 ]]; then
        chown 65534:65534 "$home" "$target"
        user=(setpriv --reuid=65534 --regid=65534 --clear-groups "${user[@]}")
    fi
    save_then_download "${user[@]}" "$portable/tarnis"
    expect_settings "$home/.config/tarnis" "$address" "$target"
    [[ $(mode_of "$home/.config/tarnis") == 700 ]] || fail "the settings folder is not private"
    [[ $(stat -c %u "$home/.config/tarnis/ZELM.ini") == $(id -u 65534 2>/dev/null || id -u) ]] ||
        [[ $(id -u) -ne 0 ]] || fail "the settings belong to the wrong user"
    expect_only "$portable" tarnis
    ;;
installed)
    root=$work/root
    cp -a "$prepared/unpacked" "$root"
    before=$(cd "$root" && find . -printf '%p %s %T@\n' | sort)
    start_program "$root/usr/bin/tarnis"
    expect_help
    quit_program
    save_then_download "$root/usr/bin/tarnis"
    expect_settings "$XDG_CONFIG_HOME/tarnis" "$address" "$target"
    [[ $(mode_of "$XDG_CONFIG_HOME/tarnis") == 700 ]] || fail "the settings folder is not private"
    after=$(cd "$root" && find . -printf '%p %s %T@\n' | sort)
    [[ $before == "$after" ]] || fail "the installed tree changed:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
    ;;
settings-kept)
    printf '%s\r\n' "$address" >"$portable/ZELM.txt"
    printf '[ZELM]\r\n下载文件地址路径=%s\r\n保存下载文件夹路径=%s\r\n' "$portable/ZELM.txt" \
        "$target" | iconv -f UTF-8 -t GBK >"$portable/ZELM.ini"
    before=$(cd "$portable" && md5sum ZELM.ini ZELM.txt)
    start_program read_only "$portable" "$portable/tarnis"
    download_listed
    cmp "$target/sample.bin" "$work/www/sample.bin" || fail "the kept address was not downloaded"
    enter_settings "http://127.0.0.1:$web_port/other.bin" "$work"
    answer_message # the folder was not saved
    activate '^设置$'
    keys Tab space # 确定
    answer_message # the list was not saved
    activate '^设置$'
    keys Escape
    wait_window_gone '^设置$'
    quit_program
    [[ $(cd "$portable" && md5sum ZELM.ini ZELM.txt) == "$before" ]] || fail "the kept settings changed"
    [[ ! -e $XDG_CONFIG_HOME/tarnis ]] || fail "the settings went elsewhere"
    expect_only "$portable" tarnis ZELM.ini ZELM.txt
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo "passed: $mode"
