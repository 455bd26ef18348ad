# bash completion for kelvara-render

_kelvara_render() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"

  case "$prev" in
    --format)
      COMPREPLY=($(compgen -W "runs html ansi rtf" -- "$cur"))
      return
      ;;
    -o|--trace)
      compopt -o filenames
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
  esac

  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "--format --fragment -o --trace --help --version" -- "$cur"))
    return
  fi
  # Scripts first; any file can be coloured.
  compopt -o filenames
  COMPREPLY=($(compgen -f -X '!*.mrc' -- "$cur") $(compgen -d -- "$cur"))
  [ ${#COMPREPLY[@]} -eq 0 ] && COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _kelvara_render kelvara-render
