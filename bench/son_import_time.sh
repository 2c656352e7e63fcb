#!/usr/bin/env bash
# Reading a large Sonnet project on the command line, against `wc -l` on the
# same file: both run as whole processes, one after the other in pairs, and
# the CPU time (user + system) of each is taken from the shell's child
# rusage. Prints the median of the per-pair ratios, the medians of both, the
# peak memory of one `show`, and the load before and after. The start-up
# cost of each program (from a three-line project) is measured as well and
# a ratio without it printed.
#
#   bench/son_import_time.sh [BUILD_DIR] [FILE] [PAIRS]
#
# Defaults: build, ${TMPDIR:-/tmp}/plystack_son_100mb.son, 15 pairs. The file
# is written by son_import_bench --write-son when it is missing (about 100 MB,
# a million polygon records).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
file=${2:-${TMPDIR:-/tmp}/plystack_son_100mb.son}
pairs=${3:-15}
cli="$build/plystack-cli"
gen="$build/bench/son_import_bench"

if [ ! -f "$file" ]; then
  echo "writing $file"
  "$gen" --write-son "$file" >/dev/null
fi

# CPU seconds (user + system) of one run of the command, output discarded.
cpu_of() {
  local t
  t=$(
    "$@" >/dev/null 2>&1
    times
  )
  t=${t#*$'\n'}  # the second line: the children's times
  # "0m0.123s 0m0.045s"
  echo "$t" | awk '{
    split($1, u, /[ms]/); split($2, s, /[ms]/);
    printf "%.4f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}

echo "load before: $(uptime)"
echo "file: $file ($(stat -c %s "$file") bytes), pairs: $pairs"
# One unmeasured run of each puts the file in the page cache.
"$cli" show "$file" >/dev/null 2>&1 || true
wc -l <"$file" >/dev/null

show=()
wc=()
ratios=()
for _ in $(seq "$pairs"); do
  a=$(cpu_of "$cli" show "$file")
  b=$(cpu_of wc -l "$file")
  show+=("$a")
  wc+=("$b")
  ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f\n", (b > 0 ? a / b : 0) }')")
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "show cpu:  median $(median "${show[@]}") s  (runs: ${show[*]})"
echo "wc -l cpu: median $(median "${wc[@]}") s  (runs: ${wc[*]})"
echo "ratio show / wc -l: median $(median "${ratios[@]}")  (pairs: ${ratios[*]})"

# The fixed cost of starting each program, from a project of three lines:
# what is left is the reading itself.
tiny=$(mktemp --suffix=.son)
printf 'LNG UM\r\nBOX 0 1 1 1 1 20 0\r\n10 1 1 0 0 0 0 "L"\r\n' >"$tiny"
show0=()
wc0=()
for _ in $(seq "$pairs"); do
  show0+=("$(cpu_of "$cli" show "$tiny")")
  wc0+=("$(cpu_of wc -l "$tiny")")
done
rm -f "$tiny"
s0=$(median "${show0[@]}")
w0=$(median "${wc0[@]}")
echo "start-up cpu (three-line project): show $s0 s, wc -l $w0 s"
awk -v a="$(median "${show[@]}")" -v b="$(median "${wc[@]}")" -v a0="$s0" -v b0="$w0" 'BEGIN {
  if (b - b0 > 0) printf "ratio without start-up: %.2f\n", (a - a0) / (b - b0) }'
if [ -x /usr/bin/time ]; then
  out=$(mktemp)
  /usr/bin/time -o "$out" -f %M "$cli" show "$file" >/dev/null 2>&1 || true
  echo "show peak memory: $(tail -n 1 "$out") KB"
  rm -f "$out"
fi
echo "load after: $(uptime)"
