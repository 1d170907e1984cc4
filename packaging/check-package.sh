#!/bin/sh
# Checks the Debian package as an operator gets it: what it holds, the
# programs and manual pages run from an unpacked copy, and lintian.
#
#   sh packaging/check-package.sh zalto_<version>_<arch>.deb
set -eu

deb=$1
version=$(dpkg-deb --field "$deb" Version)
echo "== $deb, version $version"

# The completion needs bash-completion to be loaded; jq is for the JSON.
for relation in Recommends:bash-completion Suggests:jq; do
  field=${relation%%:*}
  wanted=${relation#*:}
  given=$(dpkg-deb --field "$deb" "$field")
  if ! printf '%s\n' "$given" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -qx "$wanted"; then
    echo "the package's $field is '$given', without $wanted" >&2
    exit 1
  fi
done

contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }')
for path in usr/bin/ZALTOM usr/bin/ZAINITM usr/bin/zalto \
    usr/share/man/man1/ZALTOM.1.gz usr/share/man/man1/ZAINITM.1.gz usr/share/man/man1/zalto.1.gz \
    usr/share/doc/zalto/README.md usr/share/doc/zalto/copyright usr/share/doc/zalto/changelog.gz \
    usr/share/doc/zalto/examples/ZALTOM.CFG usr/share/doc/zalto/examples/DOOR.SYS \
    usr/share/doc/zalto/examples/DOOR32.SYS \
    usr/share/doc/zalto/examples/zalto-web.service usr/share/doc/zalto/examples/zalto-web.path \
    usr/share/doc/zalto/examples/zalto-web.default \
    usr/share/doc/zalto/examples/zalto-bulletin.service \
    usr/share/doc/zalto/examples/zalto-bulletin.path \
    usr/share/doc/zalto/examples/zalto-bulletin.default \
    usr/share/bash-completion/completions/zalto usr/share/zsh/vendor-completions/_zalto; do
  if ! printf '%s\n' "$contents" | grep -qx "\./$path"; then
    echo "the package lacks $path" >&2
    exit 1
  fi
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/unpacked"
bin="$root/unpacked/usr/bin"

for program in ZALTOM ZAINITM zalto; do
  if readelf -S "$bin/$program" | grep -q '\.symtab'; then
    echo "$program is not stripped" >&2
    exit 1
  fi
done

# A host tree as the README sets it up, with the package's sample drop file.
host="$root/bbs"
stats="$root/doorstat"
mkdir -p "$host/DISP" "$host/WCWORK/NODE1" "$stats"
cp "$root/unpacked/usr/share/doc/zalto/examples/DOOR.SYS" "$host/WCWORK/NODE1/"
printf '%s\r\n' "Package check" "$host" 2 Chess "Word Hunt" >"$stats/ZALTOM.CFG"
(
  cd "$stats"
  "$bin/zalto" --version | grep -q "$version"
  "$bin/ZAINITM" </dev/null
  "$bin/zalto" check
  "$bin/ZALTOM" 01 2 </dev/null
  "$bin/zalto" report --format csv | grep -q 'ALICE SMITH'
)
grep -q 'ALICE SMITH' "$stats/ZALTO.STA"
test -s "$host/DISP/DOORS.BBS"
test -s "$host/DISP/DOORS.RIP"

# zalto web on the same tree, as the package's service runs it.
(
  cd "$stats"
  "$bin/zalto" web "$root/doors.html"
)
grep -q '<meta charset="utf-8">' "$root/doors.html"

# The units for zalto web and zalto bulletin, where systemd can read them
# here.
if command -v systemd-analyze >/dev/null 2>&1; then
  units="$root/units"
  mkdir -p "$units"
  for command in web bulletin; do
    unit="zalto-$command"
    cp "$root/unpacked/usr/share/doc/zalto/examples/$unit.service" \
      "$root/unpacked/usr/share/doc/zalto/examples/$unit.path" "$units/"
    sed -i "s|/usr/bin/zalto|$bin/zalto|" "$units/$unit.service"
    # What it finds in the units names them; anything else is about the
    # machine it runs on.
    verified=$(systemd-analyze verify --man=no "$units/$unit.path" "$units/$unit.service" 2>&1 || true)
    printf '%s\n' "$verified"
    if printf '%s\n' "$verified" | grep -q "$unit"; then
      echo "systemd finds a fault in the units of zalto $command" >&2
      exit 1
    fi
    # How much of the machine the service may reach, as systemd scores it
    # from the unit file alone (0 the least, 10 the most): it may read the
    # statistics and write the folder of its file, little else. The score
    # needs no user bbs on this machine.
    security=$(systemd-analyze security --offline=true "$units/$unit.service" 2>&1 || true)
    score=$(printf '%s\n' "$security" |
      sed -n "s/.*Overall exposure level for $unit\\.service: \\([0-9][0-9.]*\\) .*/\\1/p")
    echo "$unit.service exposure: ${score:-none}"
    if [ -z "$score" ] || ! awk -v score="$score" 'BEGIN { exit !(score <= 2.5) }'; then
      printf '%s\n' "$security"
      echo "$unit.service is less confined than it should be: exposure ${score:-not given}, more than 2.5" >&2
      exit 1
    fi
  done
fi

for page in ZALTOM ZAINITM zalto; do
  man -l "$root/unpacked/usr/share/man/man1/$page.1.gz" >/dev/null
done

# Lintian with its informational tags, where some of the hardening tags
# are, and with the overridden ones, so that no override hides a program
# that is not hardened (hardening-no-pie, -relro, -bindnow,
# -fortify-functions and the like). An error fails the check unless it is
# overridden (then lintian shows it as O:, not E:).
lintian_report=$(lintian --fail-on none --display-info --show-overrides "$deb")
printf '%s\n' "$lintian_report"
if printf '%s\n' "$lintian_report" | grep -q '^E: '; then
  echo "lintian finds an error in the package" >&2
  exit 1
fi
if printf '%s\n' "$lintian_report" | grep -q ' hardening-'; then
  echo "lintian finds a program of the package not hardened" >&2
  exit 1
fi
echo "== the package holds what it should, and its programs run"
