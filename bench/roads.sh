#!/bin/sh
# Both update roads against the reference download tools, over loopback.
#
#   bench/roads.sh [BUILD_DIR] [SIZE_MB] [FILES] [RUNS]
#
# HTTP: publishes one packed version whose archive holds SIZE_MB (default 256) of
# random bytes, then times, in turns, `curl -o` of that archive and the HTTP road
# installing the version (bench_roads http); the road's download of the archive
# (from its "fetching" step to its "unpacking" step) is compared with curl
# (target: at least 0.9x curl's throughput).
# FTP: publishes one file-by-file version of FILES (default 2000) files of 1 to
# 32 KiB in 20 folders (mirrored on the server), then times `wget -m` of the
# version directory and the FTP road installing it (bench_roads ftp), and reports the ratio and where the
# road's time went.
# Best of RUNS (default 3) for each side. Needs tarnvale-patch and bench_roads:
#   cmake -S . -B build/linux -DTARNVALE_BENCH=ON && ninja -C build/linux tarnvale-patch bench_roads
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/linux}
size_mb=${2:-256}
files=${3:-2000}
runs=${4:-3}
patch=$build/bin/tarnvale-patch
bench=$build/bin/bench_roads
for tool in "$patch" "$bench"; do
    [ -x "$tool" ] || { echo "roads.sh: build $tool first (-DTARNVALE_BENCH=ON)" >&2; exit 1; }
done
command -v curl >/dev/null || { echo "roads.sh: curl is needed" >&2; exit 1; }
command -v wget >/dev/null || { echo "roads.sh: wget is needed" >&2; exit 1; }

bench_name=tarnvale-roads
. "$here/bench/servers.sh"
http_port=$(server_info http_port)
ftp_port=$(server_info ftp_port)
user=$(server_info user)
password=$(server_info password)

now_ns() { date +%s%N; }
fresh_game() {
    rm -rf "$work/game"
    mkdir -p "$work/game"
    printf '[LOGIN]\r\nVersion=1.00.00\r\n' >"$work/game/config.ini"
}
value() { sed -n "s/^$1 //p" "$work/road.out"; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == 0 || b < a) ? b : a }'; }

# --- HTTP ---------------------------------------------------------------------
mkdir -p "$work/src-http"
head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$work/src-http/big.bin"
printf '[LOGIN]\r\nVersion=1.00.01\r\n' >"$work/src-http/config.ini"
"$patch" init "$root" >/dev/null
"$patch" add "$root" 1.00.01 "$work/src-http" --packed >/dev/null
rm -rf "$work/src-http"
archive_bytes=$(wc -c <"$root/1.00.01/up_list.zip")
url="http://127.0.0.1:$http_port/1.00.01/up_list.zip"

curl_best=0 fetch_best=0 total_best=0
i=0
while [ $i -lt "$runs" ]; do
    i=$((i + 1))
    rm -f "$work/curl.out"
    t0=$(now_ns); curl -s -o "$work/curl.out" "$url?time=$i"; t1=$(now_ns)
    curl_best=$(min $curl_best "$(awk -v t=$((t1 - t0)) 'BEGIN { print t / 1e9 }')")
    rm -f "$work/curl.out"
    fresh_game
    "$bench" http "127.0.0.1:$http_port" "$work/game" >"$work/road.out"
    fetch_best=$(min $fetch_best "$(value fetch)")
    total_best=$(min $total_best "$(value total)")
done
rm -rf "$work/game" "$root"/*

awk -v b="$archive_bytes" -v c="$curl_best" -v f="$fetch_best" -v t="$total_best" 'BEGIN {
    mb = b / 1048576
    printf "HTTP: archive of %.1f MB over loopback, best of runs\n", mb
    printf "  curl -o               %8.3f s  %8.1f MB/s\n", c, mb / c
    printf "  road, archive fetch   %8.3f s  %8.1f MB/s\n", f, mb / f
    printf "  road, whole version   %8.3f s  (list, fetch, unpack, config.ini)\n", t
    printf "  HTTP ratio            %8.2fx of curl'"'"'s throughput (target >= 0.9)\n", c / f
}'

# --- FTP ----------------------------------------------------------------------
python3 - "$work/src-ftp" "$files" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
for i in range(count):
    folder = os.path.join(root, "data", "d%02d" % (i % 20))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.bin" % i), "wb") as f:
        f.write(rng.randbytes(rng.randint(1024, 32768)))
with open(os.path.join(root, "config.ini"), "wb") as f:
    f.write(b"[LOGIN]\r\nVersion=1.00.01\r\n")
PY
# --mirror: a server directory lists at most 999 files for the road.
"$patch" init "$root" >/dev/null
"$patch" add "$root" 1.00.01 "$work/src-ftp" --files --mirror >/dev/null
ftp_bytes=$(du -sb "$root/1.00.01" | cut -f1)

wget_best=0 road_best=0 fetch_best=0 after_best=0
i=0
while [ $i -lt "$runs" ]; do
    i=$((i + 1))
    rm -rf "$work/mirror"
    t0=$(now_ns)
    wget -q -m -nH -P "$work/mirror" "ftp://$user:$password@127.0.0.1:$ftp_port/1.00.01/"
    t1=$(now_ns)
    wget_best=$(min $wget_best "$(awk -v t=$((t1 - t0)) 'BEGIN { print t / 1e9 }')")
    fresh_game
    "$bench" ftp "$ftp_port" "$user" "$password" "$work/game" >"$work/road.out"
    [ "$(value files)" -eq $((files + 1)) ] || { echo "roads.sh: the FTP road fetched $(value files) files" >&2; exit 1; }
    road_best=$(min $road_best "$(value total)")
    fetch_best=$(min $fetch_best "$(value fetch)")
    after_best=$(min $after_best "$(value after_fetch)")
done

awk -v n="$files" -v b="$ftp_bytes" -v w="$wget_best" -v r="$road_best" -v f="$fetch_best" -v a="$after_best" 'BEGIN {
    printf "FTP: version of %d files, %.1f MB, over loopback, best of runs\n", n, b / 1048576
    printf "  wget -m               %8.3f s  %8.1f files/s\n", w, n / w
    printf "  road, whole version   %8.3f s  %8.1f files/s\n", r, n / r
    printf "    fetching files      %8.3f s  (%.2f ms per file)\n", f, f * 1000 / n
    printf "    copy into place,    %8.3f s\n", a
    printf "    clean up, config.ini\n"
    printf "  FTP ratio             %8.2fx of wget'"'"'s speed (1.0 = as fast)\n", w / r
}'
