#!/usr/bin/env bash
# Start-up time of the editor: from starting plystack with a material file to
# the first painted cross-section. Runs the program RUNS times with
# --exit-after-first-paint (which prints the time from the start of main) and
# also measures the whole process from outside.
#
#   bench/startup_time.sh [PLYSTACK] [FILE] [RUNS]
#
# Defaults: build/plystack, tests/data/matl/example.matl, 7 runs. Without a
# DISPLAY the offscreen platform is used; set PLYSTACK_BENCH_XVFB=1 to run
# under xvfb-run instead. Settings go to a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/plystack}
file=${2:-tests/data/matl/example.matl}
runs=${3:-7}
cfg=$(mktemp -d)
trap 'rm -rf "$cfg"' EXIT

run_once() {
  if [ "${PLYSTACK_BENCH_XVFB:-0}" = 1 ]; then
    xvfb-run -a -s "-screen 0 1400x1000x24" "$exe" --exit-after-first-paint "$file"
  elif [ -z "${DISPLAY:-}" ]; then
    QT_QPA_PLATFORM=offscreen "$exe" --exit-after-first-paint "$file"
  else
    "$exe" --exit-after-first-paint "$file"
  fi
}

inner=()
outer=()
for _ in $(seq "$runs"); do
  t0=$(date +%s%N)
  line=$(XDG_CONFIG_HOME="$cfg" run_once 2>/dev/null | grep 'first preview paint')
  t1=$(date +%s%N)
  inner+=("$(echo "$line" | awk '{print $5}')")
  outer+=("$(((t1 - t0) / 1000000))")
done

stats() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "min %d  median %d  max %d ms\n", a[1], a[int((NR+1)/2)], a[NR]}'; }
echo "runs: $runs  file: $file"
echo "main to first preview paint: $(stats "${inner[@]}")"
echo "process start to exit:       $(stats "${outer[@]}")"
