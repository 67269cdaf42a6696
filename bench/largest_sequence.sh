#!/bin/sh
# Writes the largest sequence a data file can hold to $1: 500 steps of dT
# 30000, all eight servos moving in every step, codes 1 and 2 in turn.
# Exported, it gives about 12 million commands at 2400 and 48 million at 9600.
set -e
out=${1:?usage: largest_sequence.sh OUT.KLV}
awk 'BEGIN {
    n = 500
    printf "%d,\"", n
    for (r = 1; r <= 11; ++r) {
        if (r > 1) printf "\r"
        for (k = 1; k <= n; ++k) {
            if (k > 1) printf "\t"
            if (r == 1) printf "%d", (k == n ? 0 : (k % 2 ? 1 : 2))
            else if (r == 2) printf "30000"
            else if (r >= 4) printf "%d", (k % 2 ? 20 + 10 * (r - 4) : 230 - 10 * (r - 4))
        }
    }
    printf "\",\"\"\r\n"
}' >"$out"
