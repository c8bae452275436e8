# Helpers for the tests that run Tarnis as its users do: a virtual X screen with a window
# manager, a web server on 127.0.0.1, and keys pressed in the program's own windows.
# Sourced by the test scripts. Everything started here ends with the script, and its
# files go with it. Each wait is for the event it needs, bounded at a minute, so a loaded
# machine is slower but never fails.

set -euo pipefail

work=$(mktemp -d)
chmod 755 "$work" # the program may run as another user, and nginx's workers read from here
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    # A test may have taken write permission away from one of its folders.
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [[ -n ${program_log:-} && -s $program_log ]]; then
        echo "--- the program said:" >&2
        cat "$program_log" >&2
    fi
    exit 1
}

# A screen of its own (Xvfb reports the display it took) with icewm on it; sets screen_pid.
# Xvfb writes the display into a pipe only it holds open for writing, so a server that dies
# before it is ready ends the wait at once; it is started again, a few times at most (two
# servers starting at the same moment may want the same display).
start_screen() {
    local display attempt report=$work/xvfb.display
    for attempt in 1 2 3; do
        rm -f "$report" && mkfifo "$report"
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$report" \
            >>"$work/xvfb.log" 2>&1 &
        screen_pid=$!
        pids+=("$screen_pid")
        display=
        read -r -t 60 display <"$report" || true
        [[ -n $display ]] && break
        kill "$screen_pid" 2>/dev/null || true
        echo "--- Xvfb attempt $attempt reported no display" >>"$work/xvfb.log"
    done
    [[ -n $display ]] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    export DISPLAY=":$display"
    icewm >"$work/icewm.log" 2>&1 &
    pids+=($!)
    wait_window_manager || fail "the window manager did not start"
}

# The window manager is in charge once it names its check window on the root window.
# xprop reports the root window's properties at once, then each one as it changes.
wait_window_manager() {
    local spy spy_pid line found=1
    exec {spy}< <(exec timeout 60 xprop -root -spy 2>/dev/null)
    spy_pid=$!
    while read -r -u "$spy" line; do
        if [[ $line == '_NET_SUPPORTING_WM_CHECK(WINDOW): window id'* ]]; then
            found=0
            break
        fi
    done
    kill "$spy_pid" 2>/dev/null || true
    exec {spy}<&-
    return $found
}

# nginx serving $work/www on 127.0.0.1 at a free port below the ephemeral range, each
# connection limited to $web_rate bytes a second when that is set (nginx's limit_rate);
# sets web_port.
start_web() {
    mkdir -p "$work/www" "$work/nginx"
    local low high attempt pid
    read -r low high </proc/sys/net/ipv4/ip_local_port_range
    for attempt in $(seq 20); do
        web_port=$((2000 + RANDOM % (low - 2000)))
        cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events {}
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$web_port;
        root $work/www;
        limit_rate ${web_rate:-0};
    }
}
CONF
        : >"$work/nginx/error.log"
        rm -f "$work/nginx/nginx.pid"
        "${TARNIS_NGINX:-/usr/sbin/nginx}" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
        pid=$!
        if nginx_listens "$pid"; then
            pids+=("$pid")
            return 0
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    fail "nginx found no free port"
}

# nginx_listens <pid>: nginx writes its pid file once its port is bound, and ends when the
# port is taken; waits for either.
nginx_listens() {
    for _ in $(seq 1200); do
        [[ -s $work/nginx/nginx.pid ]] && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# start_program <command...>: the program in the background; sets program_pid.
start_program() {
    program_log="$work/program-$((++program_runs)).log"
    "$@" >"$program_log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}
program_runs=0

# Waits for a visible window whose title matches the regular expression; sets window.
wait_window() {
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null |
        head -n 1) || true
    [[ -n $window ]] || fail "no window titled $1"
}

wait_window_gone() {
    for _ in $(seq 600); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the window titled $1 stayed open"
}

# Waits for the window and gives it the keyboard, as a click on it would: keys go where the
# X server has put the input focus, so this waits until that is the window.
activate() {
    wait_window "$1"
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    for _ in $(seq 600); do
        [[ $(xdotool getwindowfocus 2>/dev/null) == "$window" ]] && return 0
        sleep 0.1
    done
    fail "the window titled $1 did not get the keyboard"
}

keys() {
    xdotool key --delay 80 "$@"
}

main_window='^Tarnis1\.0$'

# A click at a point of the active window's client area.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# enter_settings <address> <folder>: in the running program, opens the settings window with
# its button (the middle of 设  置), then by keyboard adds the address to the list and picks
# the folder with Browse, which leaves the focus on 浏览....
enter_settings() {
    local address=$1 folder=$2
    activate "$main_window"
    click 152 217
    activate '^设置$'
    keys Tab # into the address box
    xdotool type --delay 15 "$address"
    keys Tab space                     # 添加
    keys Tab Tab Tab Tab space         # past 删除, 清空 and the folder box to 浏览...
    activate '^请选择保存文件夹:$'
    xdotool type --delay 15 "$folder"
    keys Return
    wait_window_gone '^请选择保存文件夹:$'
}

# save_settings <address> <folder>: enter_settings, then OK saves and closes the window.
save_settings() {
    enter_settings "$@"
    activate '^设置$'
    keys Tab space # 确定
    wait_window_gone '^设置$'
}

# Answers the message box that is open, or about to open, with its OK button.
answer_message() {
    activate '^信息：$'
    keys Return
    wait_window_gone '^信息：$'
}

# Presses Enter in the main window and waits for the message that ends the batch.
download_listed() {
    activate "$main_window"
    keys Return
    answer_message
}

# Leaves with Esc, as the user would, and expects a clean end.
quit_program() {
    activate "$main_window"
    keys Escape
    local status=0
    timeout 60 tail --pid="$program_pid" -f /dev/null || fail "the program did not end"
    wait "$program_pid" || status=$?
    [[ $status -eq 0 ]] || fail "the program ended with $status"
}

# expect_settings <folder> <address> <target>: the two files there hold exactly what the
# settings window saved, in GBK with CR LF, the list key naming that folder's ZELM.txt.
expect_settings() {
    local folder=$1 address=$2 target=$3
    printf '[ZELM]\r\n保存下载文件夹路径=%s\r\n下载文件地址路径=%s/ZELM.txt\r\n' \
        "$target" "$folder" | iconv -f UTF-8 -t GBK >"$work/expected.ini"
    printf '%s\r\n' "$address" >"$work/expected.txt"
    cmp "$folder/ZELM.ini" "$work/expected.ini" || fail "ZELM.ini in $folder"
    cmp "$folder/ZELM.txt" "$work/expected.txt" || fail "ZELM.txt in $folder"
}

# expect_only <folder> <names...>: the folder holds exactly these entries.
expect_only() {
    local folder=$1
    shift
    local have want
    have=$(ls -A "$folder" | sort | tr '\n' ' ')
    want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
    [[ $have == "$want" ]] || fail "$folder holds '$have', expected '$want'"
}
