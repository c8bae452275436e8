#!/usr/bin/env bash
# A batch as the program runs it: many small files from one host, one after another, over
# http and https. tarnis_fetch (one component object for all files) beside `wget -i`,
# `aria2c -i -j1` and one curl call for all files. Prints the time and CPU per file and the
# TCP connections and full TLS handshakes nginx saw.
#   bench/batch.sh          FILES=200 SIZE_KIB=64 RUNS=5 bench/batch.sh
# Loopback only: this machine's kernel has no netem to emulate a round-trip time.
# Never part of the test suite.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-3}
files=${FILES:-50}
size_kib=${SIZE_KIB:-16}

mkdir -p "$work/www/batch"
for i in $(seq "$files"); do
    head -c "$((size_kib * 1024))" /dev/urandom >"$work/www/batch/f$i.bin"
done
make_certificates
start_nginx 1m
raw="$work/raw.txt"
: >"$raw"

for scheme in http https; do
    p=$port; [[ $scheme == https ]] && p=$tls_port
    : >"$work/$scheme.list"
    urls=()
    for i in $(seq "$files"); do
        urls+=("$scheme://127.0.0.1:$p/batch/f$i.bin")
        echo "${urls[-1]}" >>"$work/$scheme.list"
    done
    printf -v "${scheme}_urls" '%s ' "${urls[@]}"
done
read -r -a http_list <<<"$http_urls"
read -r -a https_list <<<"$https_urls"
src="$work/www/batch"

echo "Running $runs rounds of $files files of $size_kib KiB..."
for round in $(seq "$runs"); do
    run_once "http:tarnis" "$src" "$fetch" --out . "${http_list[@]}"
    run_once "http:wget-i" "$src" wget -q -i "$work/http.list"
    run_once "http:aria2c-i-j1" "$src" aria2c -q -j1 -i "$work/http.list"
    run_once "http:curl" "$src" curl -s --remote-name-all "${http_list[@]}"
    run_once "https:tarnis" "$src" "$fetch" --ca "$ca" --out . "${https_list[@]}"
    run_once "https:wget-i" "$src" wget -q --ca-certificate="$ca" -i "$work/https.list"
    run_once "https:aria2c-i-j1" "$src" aria2c -q -j1 --ca-certificate="$ca" -i "$work/https.list"
    run_once "https:curl" "$src" curl -s --cacert "$ca" --remote-name-all "${https_list[@]}"
    echo "  round $round done"
done

echo
echo "nginx on 127.0.0.1, $files files of $size_kib KiB, median of $runs"
median_rows | awk -v n="$files" '
    BEGIN { printf "%-20s %10s %12s %8s %6s %5s\n", "case", "ms/file", "CPU ms/file", "RSS MiB", "conns", "tls" }
    { printf "%-20s %10.2f %12.2f %8.1f %6d %5d\n", $1, 1000 * $2 / n, 1000 * $3 / n, $4 / 1024, $5, $6 }'
