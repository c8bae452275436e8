#!/usr/bin/env bash
# Ends the program in the middle of a slow download, as a desktop session or a terminal
# does, and checks that it ends as after the window's own close: the process exits, the
# file holds only bytes the server sent (cut where the download stopped, not left at its
# full reserved size with zeros after them), and tarnis.log says why the address failed
# and closes the batch's record.
#   program_end_test.sh <case> <build folder>
# Cases:
#   SIGTERM, SIGHUP, SIGINT  the signal sent to the program
#   SIGTERM-SIGINT           two signals at once: the second arrives while the first closes
#   SIGTERM-in-question      SIGTERM while the window asks whether to stop the download
#   display-lost             the X server killed under the program (the session ended)
set -euo pipefail
case_name=$1 build=$2
source "$(dirname "$0")/session.sh"

start_screen
web_rate=262144 start_web # 8 MiB take half a minute: the download is still running when it ends
size=$((8 * 1024 * 1024))
head -c "$size" /dev/urandom >"$work/www/large.bin"
chmod 644 "$work/www/large.bin"
address="http://127.0.0.1:$web_port/large.bin"

portable=$work/portable
target=$work/target
mkdir -p "$portable" "$target"
cp "$build/tarnis" "$portable/tarnis"
printf '%s\r\n' "$address" >"$portable/ZELM.txt"
printf '[ZELM]\r\n下载文件地址路径=%s\r\n保存下载文件夹路径=%s\r\n' "$portable/ZELM.txt" \
    "$target" | iconv -f UTF-8 -t GBK >"$portable/ZELM.ini"
file=$target/large.bin
log=$portable/tarnis.log

# A background job of a script starts with SIGINT ignored; a program started from a
# terminal has every signal at its default, as here.
start_program env --default-signal "$portable/tarnis"
activate "$main_window"
keys Return

# The download has begun once the file's first bytes on disk are the server's.
for _ in $(seq 600); do
    [[ -f $file ]] && cmp -s -n 65536 "$file" "$work/www/large.bin" && break
    sleep 0.1
done
cmp -s -n 65536 "$file" "$work/www/large.bin" || fail "the download did not begin"

signal_number() { kill -l "${1#SIG}"; }
expected_status=
case $case_name in
SIGTERM | SIGHUP | SIGINT)
    kill -s "$case_name" "$program_pid"
    expected_status=$((128 + $(signal_number "$case_name")))
    reason="the program was ended by $case_name during the download"
    ;;
SIGTERM-SIGINT)
    kill -s TERM "$program_pid"
    kill -s INT "$program_pid"
    expected_status=$((128 + $(signal_number TERM)))
    reason="the program was ended by SIGTERM during the download"
    ;;
SIGTERM-in-question)
    activate "$main_window"
    keys Escape
    wait_window '^提示:$'
    kill -s TERM "$program_pid"
    expected_status=$((128 + $(signal_number TERM)))
    reason="the program was ended by SIGTERM during the download"
    ;;
display-lost)
    kill "$screen_pid"
    expected_status=1 # what Qt's X11 platform exits with when its display is gone
    reason="the desktop session ended during the download"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac

# Quietly: the shell would report the signal that ended its background job.
ended=yes status=0
{
    timeout 60 tail --pid="$program_pid" -f /dev/null || ended=no
    [[ $ended == no ]] || wait "$program_pid" || status=$?
} 2>/dev/null
[[ $ended == yes ]] || fail "the program did not end"
[[ $status -eq $expected_status ]] || fail "the program ended with $status, expected $expected_status"

# Only bytes the server sent, and not all of them.
[[ -f $file ]] || fail "the partial file is gone"
kept=$(stat -c %s "$file")
((kept > 0 && kept < size)) || fail "the file holds $kept bytes of $size, not the part received"
cmp -s -n "$kept" "$file" "$work/www/large.bin" ||
    fail "the file's $kept bytes are not the server's: $(cmp "$file" "$work/www/large.bin" 2>&1 || true)"

[[ -f $log ]] || fail "no tarnis.log"
records=$(cut -f 2- "$log")
expected=$(printf 'start\t1 address\nfailed\t%s\t%s\nend\t0 saved, 1 failed' "$address" "$reason")
[[ $records == "$expected" ]] ||
    fail "tarnis.log holds"$'\n'"$records"$'\n'"expected"$'\n'"$expected"
echo "passed: $case_name ($kept of $size bytes kept)"
