#!/bin/sh
# The README's examples for operators, run as written: the lines of its
# marked fenced blocks, taken from the README itself so that they cannot
# drift, run as root on fresh boards, then each board checked as its user
# sees it.
#
#   sh tests/readme_blocks_test.sh README.md zalto_standin ZALTOM ZAINITM doc/examples packaging
#
# The markers, each on the line before its block:
#   <!-- setup -->         the set-up of a board, run first on every board
#   <!-- run -->           run on the board the set-up made, in order
#   <!-- host-example: original -->  the same (the other host examples
#                          are run by hosts_test as their hosts run them)
#   <!-- cron -->          lines of /etc/cron.d: each command run as cron
#                          runs it, as the line's user, and it must succeed
#                          and print nothing (cron mails whatever it prints)
#   <!-- systemd -->       run with systemctl standing for
#                          systemd-analyze verify of the units it enables
#                          or starts, with their drop-ins: no systemd runs
#                          here
#   <!-- shared-group -->  run after the set-up on a board of its own
#   <!-- drop-file -->     run alone on a board of its own
#   <!-- drop-file-cron -->  lines of /etc/cron.d run as the cron lines
#                          are, on the drop-file board after its set-up
#   <!-- ci -->            the developer's commands, which .ci/run runs
# Every sh and crontab block must carry one of them.
#
# What is changed on the way, and only this:
# - every install is left out (the tools the blocks use are looked for at
#   the start, and the test is skipped, saying which, where one is
#   missing); for the package's (make package, apt-get install
#   ./zalto_*.deb) the programs of this build, copied into a folder every user
#   can reach, are put first on PATH instead, and /usr/bin/zalto in the
#   systemd units is that copy;
# - /srv/bbs becomes a fresh folder for each board, and the folders a block
#   writes outside it (/var/www, /etc/systemd/system, /etc/default) folders
#   of the test beside it; so does /etc/zalto.conf, which zalto reads
#   there: the zalto run is the tests' build of it, which reads the setting
#   file ZALTO_TEST_SYSTEM_SETTINGS names in place of /etc/zalto.conf; /usr/share/doc/zalto/examples becomes a copy of the
#   source tree's examples, where every user can read them;
# - the users bbs, node1 and node2 and the group bbsnodes become users and
#   a group made for this run alone (removed at the end), so that the test
#   never touches a real board's;
# - sudo, which a fresh Debian machine may not have yet and which resets
#   PATH, is a function: "sudo CMD" runs CMD as root, "sudo -u USER CMD"
#   runs it as USER through runuser, with this PATH.
set -eu

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the README's set-up makes users and gives them folders, which needs root"
  exit 77
fi
# The examples pick fields out of JSON with jq; the systemd blocks are
# checked by systemd-analyze.
for tool in jq:jq systemd-analyze:systemd runuser:util-linux useradd:passwd; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1 && [ ! -x "/usr/sbin/${tool%%:*}" ]; then
    echo "skipped: the README's blocks use ${tool%%:*} (apt-get install ${tool#*:})"
    exit 77
  fi
done

readme=$(realpath "$1")
sources=$(realpath "$5")
packaging=$(realpath "$6")
# A name DOS could have too, as the host root is one (no dot).
root=$(mktemp -d /tmp/zreadmeXXXXXX)
prefix="zr$$"
cleanup() {
  for name in "${prefix}a" "${prefix}b" "${prefix}c" "${prefix}n1" "${prefix}n2"; do
    userdel "$name" >/dev/null 2>&1 || true
    groupdel "$name" >/dev/null 2>&1 || true
  done
  groupdel "${prefix}g" >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
# Every user must reach what it runs and reads, wherever the clone is.
chmod 755 "$root"
mkdir "$root/bin"
cp "$2" "$root/bin/zalto"
cp "$3" "$4" "$root/bin/"
chmod 755 "$root/bin" "$root/bin/"*
PATH="$root/bin:$PATH"
export PATH
# Where zalto works comes from the blocks alone.
unset ZALTO_DIR

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The blocks, one after another, each as "@@ MARKER" and then its lines.
awk '
  /^<!-- .* -->$/ { marker = $0; sub(/^<!-- /, "", marker); sub(/ -->$/, "", marker); gsub(/ /, "", marker); next }
  /^```/ {
    if (inside) { inside = 0; marker = ""; next }
    inside = 1; kind = substr($0, 4)
    if (marker == "" && (kind == "sh" || kind == "crontab")) print "@@ unmarked line " NR
    else if (marker != "") print "@@ " marker
    next
  }
  inside && marker != "" { print }
  inside && marker == "" && (kind == "sh" || kind == "crontab") { print }
  !inside && !/^$/ { marker = "" }
' "$readme" >"$root/blocks"
if grep '^@@ unmarked' "$root/blocks" >&2; then
  fail "every sh and crontab block of the README must be marked (see the head of this test)"
fi

# The lines of the blocks of the markers given, in the README's order.
blocks() {
  awk -v wanted=" $* " '
    /^@@ / { marker = substr($0, 4); keep = index(wanted, " " marker " ") > 0; next }
    keep { print }
  ' "$root/blocks"
}
for marker in setup run cron systemd shared-group drop-file drop-file-cron; do
  [ -n "$(blocks "$marker")" ] || fail "the README has no block marked <!-- $marker -->"
done

# A cron line's command, run as the line's user as cron runs it.
cron_commands() {
  awk '
    /^#/ || /^$/ { next }
    {
      user = $6; command = $0
      for (k = 1; k <= 6; k++) sub(/^[^ ]+ +/, "", command)
      gsub(/\047/, "\047\\\047\047", command)
      printf "cron_run %s \047%s\047\n", user, command
    }
  '
}

# The lines of a board's script, the package's install left out, the
# names and folders of the board put in.
board_script() {
  board=$1
  user=$2
  shift 2
  {
    cat <<'FUNCTIONS'
sudo() {
  if [ "$1" = "-u" ]; then
    target=$2
    shift 2
    runuser -u "$target" -- env PATH="$PATH" "$@"
  else
    "$@"
  fi
}
cron_run() {
  cron_user=$1
  mailed=$(runuser -u "$cron_user" -- env PATH="$PATH" HOME=/ sh -c "$2" 2>&1) || {
    echo "the cron line fails: $2: $mailed" >&2
    return 1
  }
  if [ -n "$mailed" ]; then
    echo "the cron line prints, so cron mails: $2: $mailed" >&2
    return 1
  fi
}
# systemd-analyze verify reads the drop-ins in <unit>.d beside a unit too.
# A key it does not know, or a value it ignores, only warns: whatever it
# says of the units fails the block.
verify_units() {
  verified=$(systemd-analyze verify --man=no "$@" 2>&1) || {
    printf '%s\n' "$verified" >&2
    return 1
  }
  if printf '%s\n' "$verified" | grep -q 'zalto-'; then
    printf '%s\n' "$verified" >&2
    echo "systemd finds a fault in the units or their drop-ins" >&2
    return 1
  fi
}
systemctl() {
  case "$1" in
    daemon-reload) ;;
    enable)
      shift
      [ "$1" = "--now" ] && shift
      for unit in "$@"; do
        verify_units "$UNIT_DIR/$unit" "$UNIT_DIR/${unit%.*}.service"
      done
      ;;
    start)
      shift
      for unit in "$@"; do
        verify_units "$UNIT_DIR/$unit"
      done
      ;;
    *) echo "systemctl $* is not part of the README's blocks" >&2; return 1 ;;
  esac
}
set -e
FUNCTIONS
    for marker in "$@"; do
      case "$marker" in
        cron | drop-file-cron) blocks "$marker" | cron_commands ;;
        *) blocks "$marker" ;;
      esac
    done
  } | grep -v -e '^make package$' -e 'apt-get install' |
    sed -e "s#/srv/bbs#$board#g" -e "s#/usr/share/doc/zalto/examples#$root/examples#g" \
      -e "s#/var/www#$board-www#g" -e "s#/etc/systemd/system#$board-etc/systemd/system#g" \
      -e "s#/etc/default#$board-etc/default#g" -e "s#/etc/zalto.conf#$board-etc/zalto.conf#g" \
      -e "s#\\bnode1\\b#${prefix}n1#g" -e "s#\\bnode2\\b#${prefix}n2#g" \
      -e "s#\\bbbsnodes\\b#${prefix}g#g" -e "s#\\bbbs\\b#$user#g"
}

# The package's examples, where every user can read them; the units and
# their settings for the board's user and folder.
examples() {
  board=$1
  user=$2
  rm -rf "$root/examples"
  mkdir "$root/examples"
  cp "$sources/"* "$root/examples/"
  for file in zalto-web.service zalto-web.path zalto-web.default zalto-bulletin.service \
    zalto-bulletin.path zalto-bulletin.default; do
    sed -e "s#/srv/bbs#$board#g" -e "s#/var/www#$board-www#g" \
      -e "s#/usr/bin/zalto#$root/bin/zalto#g" -e "s#\\bbbs\\b#$user#g" \
      "$packaging/$file" >"$root/examples/$file"
  done
  chmod 755 "$root/examples"
  chmod 644 "$root/examples/"*
}

# Runs the blocks of the markers given on a fresh board of its own.
run_board() {
  name=$1
  shift
  board="$root/$name"
  user="${prefix}$name"
  examples "$board" "$user"
  mkdir -p "$board-etc/systemd/system" "$board-etc/default"
  board_script "$board" "$user" "$@" >"$root/$name.sh"
  echo "== the README's blocks $*, as run here:"
  cat "$root/$name.sh"
  (cd "$root" && UNIT_DIR="$board-etc/systemd/system" ZALTO_TEST_SYSTEM_SETTINGS="$board-etc/zalto.conf" \
    sh -x "$root/$name.sh") || fail "the blocks $* of board $name"
}
as_user() {
  who=$1
  shift
  runuser -u "$who" -- env PATH="$PATH" "$@"
}
owned_by() {
  for path in "$@"; do
    owner=$(stat -c %U "$path")
    [ "$owner" = "$user" ] || fail "$path belongs to $owner, not to the board's user $user"
  done
}

# The original layout, with every operator's example on it.
run_board a setup run host-example:original cron systemd
board="$root/a"
user="${prefix}a"
as_user "$user" zalto --dir "$board/doorstat" check --nodes 2 >/dev/null ||
  fail "zalto check as the board's user fails after the examples"
reported=$(as_user "$user" zalto --dir "$board/doorstat" report --format csv)
# The set-up's launch, the original host's and the exit-status example's.
printf '%s\n' "$reported" | grep -q "^4,Orbit Builders,3,ALICE SMITH," ||
  fail "the three launches of door 4 on node 1 are not counted: $reported"
owned_by "$board/doorstat" "$board/doorstat/ZALTO.STA" "$board/doorstat/ZALTO.LOG" \
  "$board/DISP" "$board/DISP/DOORS.BBS" "$board/WCWORK/NODE1" "$board/WCWORK/NODE1/DOOR.SYS" \
  "$board-www/html/$user/doors.html" "$board/DISP/DOORTOP.ANS" "$board/DISP/DOORTOP.ASC"
[ -f "$board/doorstat/ZALTO.STA.bak" ] || fail "the backup under zalto lock was not made"
# The host, running as the board's user, can write each node's drop file.
as_user "$user" touch "$board/WCWORK/NODE2/DOOR.SYS" || fail "the board's user cannot write node 2's DOOR.SYS"

# Nodes as users of a shared group: ZAINITM run by one node's user.
run_board b setup shared-group
board="$root/b"
group=$(stat -c %G "$board/doorstat/ZALTO.STA")
[ "$group" = "${prefix}g" ] || fail "ZALTO.STA of the shared-group board has the group $group"
as_user "${prefix}n1" zalto --dir "$board/doorstat" check --nodes 2 >/dev/null ||
  fail "zalto check as node 1's user fails on the shared-group board"

# A drop-file host: no WCWORK, the launch counted through zalto launch,
# the board checked by its cron line.
run_board c drop-file drop-file-cron
board="$root/c"
user="${prefix}c"
owned_by "$board/doorstat/ZALTO.BRD"
as_user "$user" zalto --dir "$board/doorstat" board | grep -q "^handover = drop-file$" ||
  fail "the drop-file board's ZALTO.BRD does not say so"
recent=$(as_user "$user" zalto --dir "$board/doorstat" recent --format csv)
printf '%s\n' "$recent" | grep -q ",1,4,Orbit Builders,Bobby," ||
  fail "the drop-file board's launch is not in the journal: $recent"
# The launch without --dir, on node 2, found the folder in /etc/zalto.conf.
printf '%s\n' "$recent" | grep -q ",2,4,Orbit Builders,Bobby," ||
  fail "the launch with the folder from /etc/zalto.conf is not in the journal: $recent"
[ ! -e "$board/WCWORK" ] || fail "the drop-file board has a WCWORK folder"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks of the README's blocks failed" >&2
  exit 1
fi
echo "== the README's blocks run as written: each board checks out as its user sees it"
