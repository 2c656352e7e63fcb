#!/usr/bin/env bash
# Writes a material file with ITEMS metals and vias (half each) to stdout,
# for timing the cross-section on large stack-ups:
#
#   bench/make_large_matl.sh ITEMS [LEVELS] > big.matl
#
# Shape (the same as MakeScaledStackup in bench/LargeStackup.h): LEVELS levels
# carry metals (default ITEMS / 10, that is five metals on every level), with
# the metals spread evenly over them and as many vias, each between a level
# and the next one; there is one dielectric more than levels (the lowest
# level, GND, stays empty). Every third dielectric is lossy, every
# second metal is a thick metal, every fifth metal and via has no layer name
# (drawn with its material name on yellow). Each via is drawn once per metal
# position on its level, so the drawing holds ITEMS / (2 LEVELS) via boxes per
# via: with the default five, with a fixed LEVELS a number that grows with
# ITEMS.
set -euo pipefail
items=${1:?usage: make_large_matl.sh ITEMS [LEVELS]}
levels=${2:-$((items / 10))}
awk -v items="$items" -v levels="$levels" 'BEGIN {
  if (levels < 2) levels = 2
  for (i = 0; i <= levels; i++)
    printf "DIEL %g %g 1 0 0 %g \"D%d\"\r\n", 0.5 + (i % 7) * 3, 1 + (i % 12), (i % 3 == 0 ? 10 : 0), i
  half = int(items / 2)
  for (i = 0; i < half; i++) {
    name = (i % 5 == 0) ? "\"\"" : "M" i
    type = (i % 2 == 0) ? "ThickMetalModel" : "Normal"
    printf "METAL %s 0 0 0 0 0 3 \"Cu%d\" %d \"%s\" 35000000 %g 0 2 \"Default\"\r\n", name, i % 3, int(i * levels / half), type, 1 + (i % 4)
  }
  for (i = 0; i < half; i++) {
    name = (i % 5 == 0) ? "\"\"" : "V" i
    lvl = int(i * (levels - 1) / half)
    printf "VIA %s 0 0 0 0 0 40 \"W\" %d %d \"Volume\" 18000000 10 0 2 \"Default\" \"PadsOff\" 100 \"Solid\"\r\n", name, lvl, lvl + 1
  }
}'
