#!/usr/bin/env bash
# Whole-process time of `plystack-cli render` on a generated large stack-up:
# makes a material file of ITEMS metals and vias with bench/make_large_matl.sh
# (LEVELS as there) and renders it RUNS times to an 850 x 1000 PNG. Prints
# the median, minimum and maximum of the elapsed and the CPU (user + system)
# time and the peak memory, with the load of the machine before and after.
#
#   bench/render_time.sh [CLI] [ITEMS] [RUNS] [LEVELS]
#
# Defaults: build/plystack-cli, 20000, 7 runs, ITEMS / 10 levels.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/plystack-cli}
items=${2:-20000}
runs=${3:-7}
levels=${4:-$((items / 10))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench/make_large_matl.sh "$items" "$levels" >"$work/large.matl"

echo "load before: $(uptime)"
for _ in $(seq "$runs"); do
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" -a "$cli" render "$work/large.matl" "$work/out.png"
done
echo "load after:  $(uptime)"

stats() { sort -n | awk '{a[NR]=$1} END {printf "median %.2f  min %.2f  max %.2f", a[int((NR+1)/2)], a[1], a[NR]}'; }
echo "render of $items metals and vias on $levels levels, $runs runs ($cli)"
echo "elapsed s:        $(awk '{print $1}' "$work/time" | stats)"
echo "cpu (user+sys) s: $(awk '{print $2 + $3}' "$work/time" | stats)"
echo "peak memory MB:   $(awk '{print $4 / 1024}' "$work/time" | stats)"
