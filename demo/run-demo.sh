#!/bin/sh
# Lays out a sample bulletin-board host under the build directory, resets
# its door statistics with ZAINITM and counts a few door launches from
# three nodes with ZALTOM, then shows what the programs wrote.
#
#   sh demo/run-demo.sh <build dir>
set -eu

if [ $# -ne 1 ]; then
  echo "usage: sh demo/run-demo.sh <build dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
zaltom="$build/recorder/ZALTOM"
zainitm="$build/initializer/ZAINITM"
zalto="$build/tool/zalto"
for program in "$zaltom" "$zainitm" "$zalto"; do
  if [ ! -x "$program" ]; then
    echo "$program is missing: build first (make build)" >&2
    exit 1
  fi
done

# Every file of the host and of the programs has DOS line ends.
crlf() { printf '%s\r\n' "$@"; }

demo="$build/demo-host"
host="$demo/HOST"
rm -rf "$demo"
mkdir -p "$host/DISP"

# The settings: a free first line, the host root, the door count and the
# doors in menu order (door 1 first).
crlf "Demo board: door statistics for the door menu" "$host" 5 \
  "Chess" "Word Hunt" "Trivia" "Orbit Builders" "Trade Routes" >"$demo/ZALTOM.CFG"

# One drop file per node, as the host writes it before it starts a door;
# line 10 is the caller's name.
node=1
for caller in "ALICE SMITH" "BOB JONES" "CAROL WHITE"; do
  mkdir -p "$host/WCWORK/NODE$node"
  crlf "COM$node:" 38400 8 "$node" 38400 Y Y Y Y "$caller" "SPRINGFIELD, IL" \
    "555 123-400$node" "555 765-430$node" SECRET >"$host/WCWORK/NODE$node/DOOR.SYS"
  node=$((node + 1))
done

# Both programs work in the folder of the settings file.
cd "$demo"

echo "== ZAINITM: every door starts afresh"
"$zainitm"

echo "== zalto check: everything a launch needs"
"$zalto" check --color never

echo "== ZALTOM: door launches from three nodes"
for launch in "01 2" "02 2" "03 1" "01 5" "02 2" "03 3"; do
  echo "   ZALTOM $launch"
  # The host passes the node in two characters, a separator and the door.
  # shellcheck disable=SC2086
  "$zaltom" $launch
done

echo "== ZALTOM 01 9: a door that is not configured fails and changes nothing"
status=0
"$zaltom" 01 9 </dev/null || status=$?
echo "   exit status $status"

echo
echo "Files, in $demo:"
echo "   ZALTOM.CFG              settings (written by the operator)"
echo "   ZALTO.STA               statistics: name, last caller, date, launches"
echo "   ZALTO.LCK               lock file of the runs; never remove it"
echo "   HOST/WCWORK/NODEn/DOOR.SYS  drop files (written by the host)"
echo "   HOST/DISP/DOORS.BBS     text menu, DOORS.RIP: RIPscrip menu"
echo
echo "== zalto report --sort launches: the statistics of ZALTO.STA"
"$zalto" report --sort launches
echo
echo "== zalto show: HOST/DISP/DOORS.BBS, as a caller sees it (colours on a terminal)"
# Through a pipe, so that the menu's @CLS@ does not clear what the demo
# showed before it.
if [ -t 1 ]; then
  "$zalto" show --color always | cat
else
  "$zalto" show
fi
