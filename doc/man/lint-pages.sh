#!/bin/sh
# The manual pages as built: mandoc's lint finds no warning and no error
# in any of them (its style notes aside), and man renders each.
#
#   sh doc/man/lint-pages.sh build/doc/zalto.1 ...
set -u
status=0
# Without the tools the pages cannot be judged: skipped, saying why.
for tool in mandoc:mandoc man:man-db; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    echo "skipped: ${tool%%:*} is missing (apt-get install ${tool#*:})"
    exit 77
  fi
done
for page in "$@"; do
  findings=$(mandoc -Tlint -W warning "$page" 2>&1)
  if [ -n "$findings" ]; then
    printf '%s\n' "$findings" >&2
    status=1
  fi
  if ! MANWIDTH=80 man -l "$page" >/dev/null 2>&1; then
    echo "man -l cannot render $page" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "the pages lint clean and render: $*"
exit "$status"
