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
#                    window says so, for the folder and for the list, and stays open; a
#                    second start there brings the first to the front
#   one-instance     a second start on the same settings brings the running window to the
#                    front and ends; a copy with settings of its own runs beside it; a first
#                    killed with SIGKILL does not keep the next start from running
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

# Another program's window takes the keyboard, as when the user turns to it.
turn_away() {
    if [[ -z ${elsewhere_pid:-} ]]; then
        xmessage -name elsewhere "another program" >/dev/null 2>&1 &
        elsewhere_pid=$!
        pids+=("$elsewhere_pid")
    fi
    timeout 20 xdotool search --sync --classname elsewhere windowactivate --sync >/dev/null 2>&1 ||
        fail "the other program's window did not take the keyboard"
    [[ $(xdotool getactivewindow) != "$1" ]] || fail "the program's window kept the keyboard"
}

# start_again <command...>: a start while the program runs; it must end at once, with 0,
# leave one main window only, and bring that window to the front.
start_again() {
    local first=$window status=0 again
    turn_away "$first"
    "$@" >"$work/again.log" 2>&1 &
    again=$!
    pids+=("$again")
    timeout 20 tail --pid="$again" -f /dev/null || fail "the second start did not end"
    wait "$again" || status=$?
    [[ $status -eq 0 ]] || fail "the second start ended with $status: $(cat "$work/again.log")"
    for _ in $(seq 200); do
        [[ $(xdotool getactivewindow 2>/dev/null) == "$first" ]] && break
        sleep 0.1
    done
    [[ $(xdotool getactivewindow) == "$first" ]] || fail "the running window did not come to the front"
    [[ $(xdotool search --onlyvisible --name "$main_window" | wc -l) -eq 1 ]] ||
        fail "the second start opened a window of its own"
}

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
    wait_window "$main_window"
    start_again read_only "$portable" "$portable/tarnis"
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
one-instance)
    start_program "$portable/tarnis"
    first_pid=$program_pid
    wait_window "$main_window"
    start_again "$portable/tarnis"
    # Settings of its own: a program of its own, beside the first.
    other=$work/other
    mkdir -p "$other"
    cp "$build/tarnis" "$other/tarnis"
    start_program "$other/tarnis"
    for _ in $(seq 200); do
        [[ $(xdotool search --onlyvisible --name "$main_window" | wc -l) -eq 2 ]] && break
        sleep 0.1
    done
    [[ $(xdotool search --onlyvisible --name "$main_window" | wc -l) -eq 2 ]] ||
        fail "a copy with settings of its own did not open its window"
    kill "$program_pid"
    wait "$program_pid" || true
    # Killed outright, the first leaves nothing behind that would stop the next start.
    kill -KILL "$first_pid"
    wait "$first_pid" || true
    wait_window_gone "$main_window"
    start_program "$portable/tarnis"
    wait_window "$main_window"
    quit_program
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
echo "passed: $mode"
