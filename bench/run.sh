#!/usr/bin/env bash
# Downloads a large file from nginx on 127.0.0.1 with tarnis_fetch and with curl, wget and
# aria2c, over http and https at full speed and over http at paced rates (a link of 20 MB/s
# and one of 2 MB/s), several times each, and prints the medians side by side with ratios to
# curl at the same speed, and the TCP connections, full TLS handshakes and requests nginx saw.
#   bench/run.sh            RUNS=5 bench/run.sh            ONLY='^(curl|tarnis-)' bench/run.sh
#   SIZE_MIB=256 PACED_SECONDS=10 bench/run.sh             (a quicker run)
# Never part of the test suite.
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${RUNS:-3}
size_mib=${SIZE_MIB:-1024}
limited_mib=${LIMITED_MIB:-256}     # the file of the rate-limited case
limit_rate=${LIMIT_RATE:-16m}       # nginx's limit per connection in that case
# The paced links, in bytes a second, and how long one download takes on each: a slow link
# costs CPU per byte in wake-ups, not in copying, and a file of this many seconds shows it.
paced_rates=(20000000 2000000)
paced_seconds=${PACED_SECONDS:-20}

echo "Making the test files ($size_mib MiB and $limited_mib MiB of random bytes)..."
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/www/big.bin"
head -c "$((limited_mib * 1024 * 1024))" /dev/urandom >"$work/www/limited.bin"
for rate in "${paced_rates[@]}"; do
    head -c "$((rate * paced_seconds))" /dev/urandom >"$work/www/paced-$rate.bin"
done
make_certificates
start_nginx "$limit_rate" "${paced_rates[@]}"

big="http://127.0.0.1:$port/big.bin"
tls="https://127.0.0.1:$tls_port/big.bin"
limited="http://127.0.0.1:$limited_port/limited.bin"
raw="$work/raw.txt"
: >"$raw"

# Every round runs every case once, so a neighbour's load or the disk's write-back spreads
# over all of them instead of favouring whichever ran first.
sync
curl -s -o /dev/null "$big" # warm-up: the source file is read into the page cache
src="$work/www/big.bin"
lim="$work/www/limited.bin"
echo "Running $runs rounds..."
for round in $(seq "$runs"); do
    run_once "curl" "$src" curl -s -o big.bin "$big"
    run_once "wget" "$src" wget -q -O big.bin "$big"
    run_once "aria2c-x1" "$src" aria2c -q -x1 -s1 --allow-overwrite=true -o big.bin "$big"
    run_once "aria2c-x4-s4" "$src" aria2c -q -x4 -s4 --allow-overwrite=true -o big.bin "$big"
    run_once "tarnis-program-settings" "$src" "$fetch" --buffer 10240 --block 10240 --out . "$big"
    run_once "tarnis-defaults" "$src" "$fetch" --out . "$big"
    run_once "tarnis-x4" "$src" "$fetch" --connections 4 --out . "$big"
    run_once "https:curl" "$src" curl -s --cacert "$ca" -o big.bin "$tls"
    run_once "https:wget" "$src" wget -q --ca-certificate="$ca" -O big.bin "$tls"
    run_once "https:aria2c-x4-s4" "$src" aria2c -q -x4 -s4 --ca-certificate="$ca" \
        --allow-overwrite=true -o big.bin "$tls"
    run_once "https:tarnis-defaults" "$src" "$fetch" --ca "$ca" --out . "$tls"
    run_once "https:tarnis-x4" "$src" "$fetch" --ca "$ca" --connections 4 --out . "$tls"
    run_once "limited:curl" "$lim" curl -s -o limited.bin "$limited"
    run_once "limited:aria2c-x4-s4" "$lim" aria2c -q -x4 -s4 --allow-overwrite=true -o limited.bin "$limited"
    run_once "limited:tarnis-x1" "$lim" "$fetch" --out . "$limited"
    run_once "limited:tarnis-x4" "$lim" "$fetch" --connections 4 --out . "$limited"
    for rate in "${paced_rates[@]}"; do
        group="$((rate / 1000000))MB/s"
        paced_src="$work/www/paced-$rate.bin"
        paced=$(limited_url "$rate" "paced-$rate.bin")
        run_once "$group:curl" "$paced_src" curl -s -o paced.bin "$paced"
        run_once "$group:wget" "$paced_src" wget -q -O paced.bin "$paced"
        run_once "$group:aria2c-x1" "$paced_src" aria2c -q -x1 -s1 --allow-overwrite=true -o paced.bin "$paced"
        run_once "$group:tarnis-x1" "$paced_src" "$fetch" --out . "$paced"
    done
    echo "  round $round done"
done

results="$work/results.txt"
median_rows >"$results"
echo
echo "nginx on 127.0.0.1, $size_mib MiB (limited: $limited_mib MiB at $limit_rate per connection;"
echo "20MB/s and 2MB/s: $paced_seconds s of bytes at that rate), median of $runs"
# Every ratio compares with curl in the same group (the label's part before ':'), so each
# speed has its own yardstick.
awk '
    function group(label) { return index(label, ":") ? substr(label, 1, index(label, ":") - 1) : "" }
    { label[NR]=$1; wall[NR]=$2; cpu[NR]=$3; rss[NR]=$4; conn[NR]=$5; hs[NR]=$6; req[NR]=$7; bytes[NR]=$8
      cpg[NR] = $3 / ($8 / 1073741824)
      if ($1 ~ /(^|:)curl$/) { curlWall[group($1)] = $2; curlCpg[group($1)] = cpg[NR] } }
    $1 == "limited:tarnis-x1" { l1=$2 }
    $1 == "limited:tarnis-x4" { l4=$2 }
    END {
        printf "%-26s %7s %8s %10s %8s %10s %9s %5s %4s %4s\n", "case", "wall s", "MiB/s", "CPU s/GiB", "RSS MiB", "speed/curl", "CPU/curl", "conns", "tls", "reqs"
        for (i = 1; i <= NR; ++i) {
            g = group(label[i])
            ref = (g in curlWall) ? curlWall[g] : wall[i]
            cref = (g in curlCpg) ? curlCpg[g] : cpg[i]
            printf "%-26s %7.2f %8.1f %10.2f %8.1f %9.2fx %8.2fx %5d %4d %4d\n", label[i], wall[i], bytes[i] / 1048576 / wall[i], cpg[i], rss[i]/1024, ref/wall[i], cpg[i]/cref, conn[i], hs[i], req[i]
        }
        if (l1 > 0 && l4 > 0)
            printf "\nfour connections vs one on the limited server: %.2fx\n", l1 / l4
    }' "$results"
