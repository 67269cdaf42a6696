#!/bin/sh
# Times `kalvor-cli export` of the largest sequence against `cp` of the two
# files it writes, in turn, five times each, and prints every run's wall
# time and peak memory (from /usr/bin/time -v) and the medians.
#   bench/export_vs_cp.sh [build/src/cli/kalvor-cli]
set -e
cli=$(realpath "${1:-build/src/cli/kalvor-cli}")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir copies
"$here/largest_sequence.sh" largest.KLV
"$cli" export largest.KLV robot >/dev/null # warm-up; leaves the files cp copies

# run LABEL COMMAND...: one timed run, "LABEL wall_s peak_kB" appended to
# runs. The wall time is taken around the command to the nanosecond: the
# 10 ms steps of /usr/bin/time's are a sixth of a copy's time.
run() {
    label=$1
    shift
    start=$(date +%s%N)
    /usr/bin/time -v "$@" >/dev/null 2>time.txt
    end=$(date +%s%N)
    awk -v l="$label" -v ns=$((end - start)) '
        /Maximum resident set size/ { kb = $NF }
        END { printf "%s %.4f %d\n", l, ns / 1e9, kb }' time.txt >>runs
}
for i in 1 2 3 4 5; do
    run export "$cli" export largest.KLV robot
    run cp cp robot.A24 robot.A96 copies/
done
cat runs
median() { grep "^$1 " runs | sort -k2 -n | awk 'NR == 3 { print $2 }'; }
e=$(median export)
c=$(median cp)
echo "median wall: export $e s, cp $c s, ratio $(awk -v e="$e" -v c="$c" 'BEGIN { printf "%.2f", e / c }')"
ls -l robot.A24 robot.A96
