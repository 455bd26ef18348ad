# bash completion for kelvara-render

_kelvara_render() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"

  case "$prev" in
    -f|--format)
      COMPREPLY=($(compgen -W "runs html ansi rtf irc" -- "$cur"))
      return
      ;;
    -b|--background)
      COMPREPLY=($(compgen -W "none white" -- "$cur"))
      return
      ;;
    --colors)
      COMPREPLY=($(compgen -W "24bit 256 16" -- "$cur"))
      return
      ;;
    -o|--output|--trace)
      compopt -o filenames
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    -d|--output-dir)
      compopt -o filenames
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    -j|--jobs|--include|--css-prefix|--title|--encoding)
      # Free text: nothing to offer.
      COMPREPLY=()
      return
      ;;
  esac

  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "-f --format -o --output -d --output-dir -j --jobs --include
      -n --line-numbers -b --background --colors --encoding --css-prefix --print-css --classes
      --fragment --title --trace -h --help -V --version" -- "$cur"))
    return
  fi
  # Scripts and folders first; any file can be coloured.
  compopt -o filenames
  COMPREPLY=($(compgen -f -X '!*.mrc' -- "$cur") $(compgen -d -- "$cur"))
  [ ${#COMPREPLY[@]} -eq 0 ] && COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _kelvara_render kelvara-render
