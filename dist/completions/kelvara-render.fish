# fish completion for kelvara-render
complete -c kelvara-render -s f -l format -x -a 'runs html ansi rtf irc' -d 'Output kind'
complete -c kelvara-render -s o -l output -r -F -d 'Write to PATH instead of standard output'
complete -c kelvara-render -s d -l output-dir -x -a '(__fish_complete_directories)' -d 'One output per script under DIR'
complete -c kelvara-render -s j -l jobs -x -d 'Colour N files at once with -d'
complete -c kelvara-render -l include -x -d 'Scripts that a folder gives, by file name'
complete -c kelvara-render -l follow-links -d 'Follow links to files outside the folders given'
complete -c kelvara-render -s n -l line-numbers -d 'Number the lines'
complete -c kelvara-render -s b -l background -x -a 'none white' -d 'ansi and irc: the background'
complete -c kelvara-render -l colors -x -a '24bit 256 16' -d 'ansi: the colour depth'
complete -c kelvara-render -l encoding -x -d 'Read the text in this iconv encoding'
complete -c kelvara-render -l css-prefix -x -d 'html: put P before every class name'
complete -c kelvara-render -l print-css -d 'html: write the style sheet alone'
complete -c kelvara-render -l classes -d "html: a fragment names the style sheet's classes"
complete -c kelvara-render -l fragment -d 'html: only the pre block'
complete -c kelvara-render -l title -x -d "html: the page's title"
complete -c kelvara-render -l trace -r -F -d 'Write the trace log to PATH'
complete -c kelvara-render -s h -l help -d 'Show the help and exit'
complete -c kelvara-render -s V -l version -d 'Show the version and licence and exit'
