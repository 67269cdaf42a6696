#!/bin/sh
# Times `kalvor-cli export` of the largest sequence against `cp` of the two
# files it writes, in turn, three times each, and prints every run's wall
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

# run LABEL COMMAND...: one timed run, "LABEL wall_s peak_kB" appended to runs
run() {
    label=$1
    shift
    /usr/bin/time -v "$@" >/dev/null 2>time.txt
    awk -v l="$label" '
        /Elapsed \(wall clock\)/ { n = split($NF, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i] }
        /Maximum resident set size/ { kb = $NF }
        END { printf "%s %.3f %d\n", l, s, kb }' time.txt >>runs
}
for i in 1 2 3; do
    run export "$cli" export largest.KLV robot
    run cp cp robot.A24 robot.A96 copies/
done
cat runs
median() { grep "^$1 " runs | sort -k2 -n | awk 'NR == 2 { print $2 }'; }
e=$(median export)
c=$(median cp)
echo "median wall: export $e s, cp $c s, ratio $(awk -v e="$e" -v c="$c" 'BEGIN { printf "%.2f", e / c }')"
ls -l robot.A24 robot.A96
