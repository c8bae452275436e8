# Shared by bench/run.sh and bench/batch.sh: builds tarnis_fetch and timed_run, makes a
# throw-away certificate authority, starts nginx on 127.0.0.1 (plain, TLS, and a rate-limited
# server) in a temporary folder, and times one command at a time. Sourced, never run on its
# own.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh" --bench

build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNIS_BUILD_UI=OFF \
    -DBUILD_TESTING=OFF -DTARNIS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target tarnis_fetch timed_run >/dev/null
fetch="$build/bench/tarnis_fetch"
timed="$build/bench/timed_run" # times a run, CPU to the microsecond

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnis-bench-XXXXXX")
nginx_pid=
cleanup() {
    [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/out" "$work/nginx" "$work/ca"

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# A CA that only these runs trust, and a certificate for 127.0.0.1 it signed.
make_certificates() {
    (cd "$work/ca" &&
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -keyout ca.key -out ca.pem -days 30 -subj "/CN=Tarnis Bench CA" &&
        openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -keyout server.key -out server.csr -subj "/CN=127.0.0.1" &&
        printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >ext.cnf &&
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
            -out server.pem -days 30 -extfile ext.cnf) >/dev/null 2>&1
    ca="$work/ca/ca.pem"
}

# start_nginx <limit_rate> [<limit_rate>...]: plain on $port, TLS (HTTP/1.1 and HTTP/2) on
# $tls_port, plain and rate-limited on $limited_port: at the first rate everywhere, at each
# rate under /<rate>/ (see limited_url). Rates as nginx's limit_rate takes them (16m is 16 MiB
# a second, 2000000 two million bytes). The access log holds "connection session-reused
# status".
start_nginx() {
    local rate paced=""
    for rate in "$@"; do
        paced+="    location /$rate/ { alias $work/www/; limit_rate $rate; }"$'\n'
    done
    port=$(free_port)
    tls_port=$(free_port)
    limited_port=$(free_port)
    cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
  log_format bench '\$connection \$ssl_session_reused \$status';
  access_log $work/nginx/access.log bench;
  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen 127.0.0.1:$port; root $work/www; }
  server {
    listen 127.0.0.1:$tls_port ssl http2;
    ssl_certificate $work/ca/server.pem;
    ssl_certificate_key $work/ca/server.key;
    root $work/www;
  }
  server {
    listen 127.0.0.1:$limited_port;
    root $work/www;
    limit_rate $1;
$paced  }
}
CONF
    /usr/sbin/nginx -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
    nginx_pid=$!
    for _ in $(seq 100); do
        curl -s -o /dev/null "http://127.0.0.1:$port/" 2>/dev/null && break
        sleep 0.1
    done
}

# limited_url <rate> <file>: the file of $work/www served at one of start_nginx's rates.
limited_url() {
    echo "http://127.0.0.1:$limited_port/$1/$2"
}

# run_once <label> <source file> <command...>: one timed run in an empty output folder. Every
# file it leaves must equal the source (or, when the source is a folder, the file of the same
# name there). Appends "label wall cpu rss_kib connections full_handshakes requests bytes" to
# $raw.
run_once() {
    local label=$1 source=$2; shift 2
    [[ $label =~ ${ONLY:-.} ]] || return 0
    rm -rf "$work/out" && mkdir -p "$work/out"
    local log_before
    log_before=$(wc -l <"$work/nginx/access.log" 2>/dev/null || echo 0)
    (cd "$work/out" && "$timed" "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt") ||
        { echo "$label failed:" >&2; cat "$work/err.txt" >&2; return 1; }
    # Sizes prove nothing for a file allocated in advance: compare the bytes.
    local got expected bytes=0
    while IFS= read -r got; do
        expected=$source; [[ -d $source ]] && expected="$source/$(basename "$got")"
        cmp -s "$got" "$expected" || { echo "$label: $got differs from its source" >&2; return 1; }
        bytes=$((bytes + $(stat -c %s "$got")))
    done < <(find "$work/out" -type f)
    sleep 0.2 # let nginx log requests whose connection just closed
    local seen
    seen=$(tail -n +"$((log_before + 1))" "$work/nginx/access.log" |
        awk '{ if (!($1 in c)) { c[$1] = 1; n++; if ($2 == ".") h++ } } END { print n + 0, h + 0, NR }')
    read -r wall user sys rss <"$work/time.txt"
    echo "$label $wall $(echo "$user + $sys" | bc -l) $rss $seen $bytes" >>"$raw"
}

# median_rows: the raw results' median per label, in the order labels first appear:
# "label wall cpu rss connections handshakes requests bytes".
median_rows() {
    awk '{ print $1 }' "$raw" | awk '!seen[$0]++' | while read -r label; do
        median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
        local row=$label
        for column in 2 3 4 5 6 7 8; do
            row+=" $(awk -v l="$label" -v c=$column '$1 == l { print $c }' "$raw" | median)"
        done
        echo "$row"
    done
}
