# Completion of zalto's commands, options and their values in bash. The
# tool itself says what may come next (zalto __complete), so a command or
# option of a later version completes too.
_zalto() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local IFS=$'\n'
  local -a offered
  offered=($("${COMP_WORDS[0]}" __complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null))
  case ${offered[0]-} in
    :dirs) COMPREPLY=($(compgen -d -- "$current")) ;;
    :files) COMPREPLY=($(compgen -f -- "$current")) ;;
    :commands) COMPREPLY=($(compgen -c -- "$current")) ;;
    *) COMPREPLY=($(compgen -W "${offered[*]}" -- "$current")) ;;
  esac
}
complete -F _zalto zalto
