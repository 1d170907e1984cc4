#!/bin/sh
# Holds the built programs to the hardening every build gives them: each is
# position-independent, its relocations resolved at start (BIND_NOW) and
# read-only after (RELRO). The two programs are static unless the build
# says otherwise; zalto, linked dynamically, also shows its stack canary
# and, where the build fortifies, the checked copies it calls.
#
#   sh hardening_check.sh ZALTOM ZAINITM zalto STATIC FORTIFY
#
# STATIC and FORTIFY are ON or OFF as the build configured them.
set -eu

zaltom=$1
zainitm=$2
zalto=$3
static=$4
fortify=$5
failed=0

fail() {
  echo "$1: $2" >&2
  failed=1
}

checkHardened() {
  program=$1
  readelf -h "$program" | grep -q 'Type: *DYN' || fail "$program" "not position-independent"
  flags=$(readelf -d "$program")
  printf '%s\n' "$flags" | grep -q '(FLAGS) *BIND_NOW' || fail "$program" "no BIND_NOW"
  printf '%s\n' "$flags" | grep -q '(FLAGS_1) *Flags: NOW PIE' || fail "$program" "no NOW PIE flags"
  readelf -l "$program" | grep -q 'GNU_RELRO' || fail "$program" "no RELRO segment"
}

# A static program has no interpreter; a dynamic one names the loader.
checkLinking() {
  program=$1
  expected=$2
  if readelf -l "$program" | grep -q 'INTERP'; then linking=OFF; else linking=ON; fi
  [ "$linking" = "$expected" ] || fail "$program" "static is $linking, the build has $expected"
}

for program in "$zaltom" "$zainitm" "$zalto"; do checkHardened "$program"; done
checkLinking "$zaltom" "$static"
checkLinking "$zainitm" "$static"
checkLinking "$zalto" OFF

symbols=$(readelf --dyn-syms -W "$zalto")
printf '%s\n' "$symbols" | grep -q ' __stack_chk_fail' || fail "$zalto" "no stack protector"
if [ "$fortify" = ON ]; then
  printf '%s\n' "$symbols" | grep -qE ' __[a-z]+_chk(@|$)' || fail "$zalto" "no fortified calls"
fi

exit "$failed"
