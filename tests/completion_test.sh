#!/bin/bash
# The shell completion as bash runs it: the script registers itself for
# zalto, and its function, driven as bash drives it (COMP_WORDS,
# COMP_CWORD), offers the commands, options and values the tool declares.
#
#   bash tests/completion_test.sh path/to/zalto tool/completion/zalto.bash
set -u
tool=$(realpath "$1")
script=$(realpath "$2")
failures=0

# shellcheck source=/dev/null
. "$script"
registered=$(complete -p zalto)
if [ "$registered" != "complete -F _zalto zalto" ]; then
  echo "complete -p zalto: $registered" >&2
  failures=$((failures + 1))
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/doorstat" "$folder/docs"
touch "$folder/menu.bbs"
# A name the shell would glob: offered as itself, never as every file.
touch "$folder/*"
cd "$folder" || exit 1

# The words typed, the current one last (empty for a new word), and what
# must be offered, in order.
check() {
  local expected=$1
  shift
  COMP_WORDS=("$tool" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _zalto
  local offered="${COMPREPLY[*]}"
  if [ "$offered" != "$expected" ]; then
    echo "zalto $*|: offered '$offered', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
}

check "report recent" re
check "check report show lock launch journal recent web bulletin board help" ""
check "--sort" report --so
check "date door launches name" report --sort ""
check "launches" report --sort la
check "table json" check --format ""
check "--date-format --door --days --dir" report --d
check "iso us" report --date-format ""
check "doorstat docs" --dir do
check "doorstat" report --dir doors
check "start" journal ""
check "always auto never" show --color ""
check "menu.bbs" show me
check "*" show "*"
check "" report --sort "*"
check "report" help rep
check "--no-pager" --no-p
check "--plain" show --p
check "deleted kept" board --drop-files ""
check "--handover" board --han
check "--no-exclude-caller --no-pager" board --no-
check "" board --exclude-caller ""
check "--format --follow" recent --f
check "--caller --color" recent --c

# Every entry of the folder once, whatever order the file system lists
# them in: a "*" globbed would bring each again.
COMP_WORDS=("$tool" show "")
COMP_CWORD=2
COMPREPLY=()
_zalto
listed=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
if [ "$listed" != "* docs doorstat menu.bbs " ]; then
  echo "zalto show |: offered '$listed', expected each entry once" >&2
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures completion cases failed" >&2
  exit 1
fi
echo "every completion case offers what it should"
