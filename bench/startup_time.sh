#!/usr/bin/env bash
# Start-up time of the editor: from starting plystack with a material file to
# the first painted cross-section, compared with a minimal Qt Widgets window
# (bench/minimal_qt_window.cpp) that exits after its first paint.
#
#   bench/startup_time.sh [PLYSTACK] [FILE] [RUNS] [MINIMAL]
#
# Defaults: build/plystack, tests/data/matl/example.matl, 7 runs,
# build/bench/minimal_qt_window. The two programs run in turns (one pair per
# run) so that a change of the machine's load hits both alike. For each
# process the cpu time (user + sys) and the wall time are taken from outside;
# the summary gives the medians and the median of the per-pair cpu ratios.
# plystack also prints the time from the start of its main to the first
# preview paint. Without a DISPLAY the offscreen platform is used; set
# PLYSTACK_BENCH_XVFB=1 to run under xvfb-run instead. Settings go to a
# temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/plystack}
file=${2:-tests/data/matl/example.matl}
runs=${3:-7}
minimal=${4:-build/bench/minimal_qt_window}
cfg=$(mktemp -d)
trap 'rm -rf "$cfg"' EXIT

# Runs a program; prints its output, then a line "cpu_ms wall_ms" (the cpu
# time from the child's resource usage, to the microsecond).
measure() {
  local cmd=("$@")
  if [ "${PLYSTACK_BENCH_XVFB:-0}" = 1 ]; then
    cmd=(xvfb-run -a -s "-screen 0 1400x1000x24" "${cmd[@]}")
  elif [ -z "${DISPLAY:-}" ]; then
    cmd=(env QT_QPA_PLATFORM=offscreen "${cmd[@]}")
  fi
  XDG_CONFIG_HOME="$cfg" python3 -c '
import os, subprocess, sys, time
t0 = time.monotonic()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
out = p.stdout.read()
_, status, ru = os.wait4(p.pid, 0)
t1 = time.monotonic()
sys.stdout.write(out.decode(errors="replace"))
print("%.1f %.1f" % ((ru.ru_utime + ru.ru_stime) * 1000, (t1 - t0) * 1000))
' "${cmd[@]}"
}

inner=()
cpu=()
wall=()
mcpu=()
mwall=()
ratio=()
for _ in $(seq "$runs"); do
  res=$(measure "$exe" --exit-after-first-paint "$file")
  inner+=("$(echo "$res" | grep 'first preview paint' | awk '{print $5}')")
  read -r c w < <(echo "$res" | tail -1)
  cpu+=("$c")
  wall+=("$w")
  res=$(measure "$minimal")
  read -r mc mw < <(echo "$res" | tail -1)
  mcpu+=("$mc")
  mwall+=("$mw")
  ratio+=("$(awk -v a="$c" -v b="$mc" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}')")
done

stats() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {printf "min %s  median %s  max %s", a[1], a[int((NR+1)/2)], a[NR]}'; }
echo "runs: $runs  file: $file"
echo "plystack main to first preview paint:  $(stats "${inner[@]}") ms"
echo "plystack process cpu (user+sys):       $(stats "${cpu[@]}") ms"
echo "plystack process wall:                 $(stats "${wall[@]}") ms"
echo "minimal window process cpu (user+sys): $(stats "${mcpu[@]}") ms"
echo "minimal window process wall:           $(stats "${mwall[@]}") ms"
echo "cpu ratio plystack / minimal window:   $(stats "${ratio[@]}")"
