#!/bin/sh
# The README's set-up for operators, run as written: the lines of the
# fenced blocks marked "<!-- setup -->", taken from the README itself so
# that they cannot drift, run as root in a fresh folder, then the board
# checked as the board's user sees it.
#
#   sh tests/readme_setup_test.sh README.md zalto ZALTOM ZAINITM doc/examples
#
# What is changed on the way, and only this:
# - the package's install (make package, apt-get install ./zalto_*.deb) is
#   left out: the programs of this build are put first on PATH instead;
# - /srv/bbs becomes a fresh folder, /usr/share/doc/zalto/examples the
#   examples of the source tree;
# - the user bbs becomes a user made for this run alone (removed at the
#   end), so that the test never touches a real board's user;
# - sudo, which a fresh Debian machine may not have yet and which resets
#   PATH, is a function: "sudo CMD" runs CMD as root, "sudo -u USER CMD"
#   runs it as USER through runuser, with this PATH.
set -eu

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the set-up makes a user and gives it folders, which needs root"
  exit 77
fi

readme=$(realpath "$1")
examples=$(realpath "$5")
# A name DOS could have too, as the host root is one (no dot).
root=$(mktemp -d /tmp/zsetupXXXXXX)
user="zsetup$$"
cleanup() {
  userdel "$user" >/dev/null 2>&1 || true
  groupdel "$user" >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
# The board's user must reach the board through the folder it lies in.
chmod 755 "$root"
mkdir "$root/bin"
cp "$2" "$3" "$4" "$root/bin/"
chmod 755 "$root/bin" "$root/bin/"*
PATH="$root/bin:$PATH"
export PATH
board="$root/board"

# The marked blocks' lines, the package's install left out.
awk '
  /^<!-- setup -->$/ { marked = 1; next }
  marked && /^```/ { if (inside) { inside = 0; marked = 0 } else { inside = 1 }; next }
  inside { print }
' "$readme" | grep -v -e '^make package$' -e 'apt-get install .*\./zalto_' >"$root/commands"
if ! grep -q useradd "$root/commands" || ! grep -q ZALTOM "$root/commands"; then
  echo "the README's marked set-up blocks are missing or incomplete:" >&2
  cat "$root/commands" >&2
  exit 1
fi
sed -e "s#/srv/bbs#$board#g" -e "s#/usr/share/doc/zalto/examples#$examples#g" \
  -e "s#\\bbbs\\b#$user#g" "$root/commands" >"$root/setup.sh"

cat >"$root/run.sh" <<'RUN'
sudo() {
  if [ "$1" = "-u" ]; then
    target=$2
    shift 2
    runuser -u "$target" -- env PATH="$PATH" "$@"
  else
    "$@"
  fi
}
set -e
RUN
cat "$root/setup.sh" >>"$root/run.sh"
echo "== the README's set-up, as run here:"
cat "$root/setup.sh"
(cd "$root" && sh -x "$root/run.sh")

failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}
as_user() { runuser -u "$user" -- env PATH="$PATH" "$@"; }

checked=$(as_user zalto --dir "$board/doorstat" check) || fail "zalto check as $user fails: $checked"
reported=$(as_user zalto --dir "$board/doorstat" report --format csv)
printf '%s\n' "$reported" | grep -q "^1,Chess,1,ALICE SMITH," ||
  fail "the launch on node 1 is not counted: $reported"
for path in doorstat doorstat/ZALTO.STA DISP DISP/DOORS.BBS WCWORK/NODE1 WCWORK/NODE2 \
  WCWORK/NODE1/DOOR.SYS; do
  owner=$(stat -c %U "$board/$path")
  [ "$owner" = "$user" ] || fail "$path belongs to $owner, not to the board's user"
done
# The host, running as the board's user, can write each node's drop file.
as_user touch "$board/WCWORK/NODE2/DOOR.SYS" || fail "the board's user cannot write node 2's DOOR.SYS"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks of the set-up failed" >&2
  exit 1
fi
echo "== the README's set-up runs as written: zalto check passes as the board's user, a launch counts"
