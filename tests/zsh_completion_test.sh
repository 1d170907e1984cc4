#!/bin/sh
# The zsh completion, run by zsh with its completion builtins replaced by
# stand-ins that print what would be offered (zsh itself then narrows the
# words to those that begin with what was typed).
#
#   sh tests/zsh_completion_test.sh path/to/zalto tool/completion/_zalto
set -u
if ! command -v zsh >/dev/null 2>&1; then
  echo "skipped: zsh is not installed (apt-get install zsh)"
  exit 77
fi
tool=$(realpath "$1")
script=$(realpath "$2")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/doorstat"
cat >"$folder/drive.zsh" <<'DRIVE'
compadd() { [[ $1 == -a ]] && print -r -- "${(P)2}" }
_files() { print -r -- "_files $*" }
_command_names() { print -r -- "_command_names $*" }
words=("$@")
CURRENT=$#
source "$ZALTO_COMPLETION"
DRIVE
cd "$folder" || exit 1
failures=0

# What must be offered for the words typed, the current one last.
check() {
  expected=$1
  shift
  offered=$(ZALTO_COMPLETION=$script zsh -f "$folder/drive.zsh" "$tool" "$@")
  if [ "$offered" != "$expected" ]; then
    echo "zalto $*|: offered '$offered', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
}

check "check report show lock launch journal recent web bulletin board help" re
check "date door launches name" report --sort ""
check "start" journal ""
check "--help --limit --format --exclude-caller --door --caller --node --follow --dir --color --no-pager" recent --
check "--help --handover --drop-files --nodes --caller-name --exclude-caller --no-exclude-caller --dir --color --no-pager" board --
check "_files -/" --dir do
check "_files " show me
check "_command_names -e" lock -- ""

if [ "$failures" -ne 0 ]; then
  echo "$failures zsh completion cases failed" >&2
  exit 1
fi
echo "every zsh completion case offers what it should"
