# bash completion for kelvara-render

_kelvara_render() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"

  # The option whose value is being completed, in every form: "--format h";
  # "--format=h", which bash splits into "--format" "=" "h" (or "--format"
  # "=" right after the "="); and "--format=h" as one word where "=" does
  # not break words, whose answers then keep the "--format=" before them.
  local opt="$prev" value="$cur" keep=""
  if [[ "$cur" == --*=* ]]; then
    opt="${cur%%=*}" value="${cur#*=}" keep="$opt="
  elif [[ "$cur" == "=" ]]; then
    value=""
  elif [[ "$prev" == "=" && $COMP_CWORD -ge 2 ]]; then
    opt="${COMP_WORDS[COMP_CWORD-2]}"
  fi

  case "$opt" in
    -f|--format)
      COMPREPLY=($(compgen -P "$keep" -W "runs html ansi rtf irc latex bbcode" -- "$value"))
      return
      ;;
    -b|--background)
      COMPREPLY=($(compgen -P "$keep" -W "none white" -- "$value"))
      return
      ;;
    --colors)
      COMPREPLY=($(compgen -P "$keep" -W "24bit 256 16" -- "$value"))
      return
      ;;
    --paging)
      COMPREPLY=($(compgen -P "$keep" -W "auto always never" -- "$value"))
      return
      ;;
    --wrap)
      COMPREPLY=($(compgen -P "$keep" -W "auto never" -- "$value"))
      return
      ;;
    --theme)
      # The built-in themes, or a theme file.
      compopt -o filenames
      COMPREPLY=($(compgen -P "$keep" -W "light dark high-contrast" -- "$value") $(compgen -P "$keep" -f -- "$value"))
      return
      ;;
    -o|--output|--trace)
      compopt -o filenames
      COMPREPLY=($(compgen -P "$keep" -f -- "$value"))
      return
      ;;
    -d|--output-dir)
      compopt -o filenames
      COMPREPLY=($(compgen -P "$keep" -d -- "$value"))
      return
      ;;
    -j|--jobs|--include|--css-prefix|--title|--encoding|-r|--line-range|-H|--highlight-line|--line-start|--tab-width)
      # Free text: nothing to offer.
      COMPREPLY=()
      return
      ;;
  esac

  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "-f --format -o --output -d --output-dir -j --jobs --include
      -n --line-numbers -r --line-range -H --highlight-line --line-start --tab-width --wrap -b --background --colors
      --encoding --theme --list-themes --paging --css-prefix
      --print-css --classes --fragment --title --trace --follow-links --no-config -h --help -V --version" -- "$cur"))
    return
  fi
  # Scripts (.mrc in any case of letters) and folders first; any file can be
  # coloured.
  compopt -o filenames
  COMPREPLY=($(compgen -f -X '!*.[mM][rR][cC]' -- "$cur") $(compgen -d -- "$cur"))
  [ ${#COMPREPLY[@]} -eq 0 ] && COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _kelvara_render kelvara-render
