# Completion of zalto's commands, options and their values in bash. The
# tool itself says what may come next (zalto __complete), so a command or
# option of a later version completes too.
#
# What the tool or the file system offers is taken a line a word with
# mapfile, never through an unquoted expansion: a file named "*" would
# otherwise be globbed into every file of the folder. The tool's words are
# matched as plain prefixes rather than through compgen -W, which expands
# each word it is given.
_zalto() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local -a offered
  local word
  mapfile -t offered < <("${COMP_WORDS[0]}" __complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null)
  COMPREPLY=()
  case ${offered[0]-} in
    :dirs)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$current")
      ;;
    :files)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$current")
      ;;
    :commands)
      mapfile -t COMPREPLY < <(compgen -c -- "$current")
      ;;
    *)
      for word in "${offered[@]}"; do
        if [[ $word == "$current"* ]]; then COMPREPLY+=("$word"); fi
      done
      ;;
  esac
}
complete -F _zalto zalto
