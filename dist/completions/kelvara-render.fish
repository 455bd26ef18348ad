# fish completion for kelvara-render
complete -c kelvara-render -l format -x -a 'runs html ansi rtf' -d 'Output kind'
complete -c kelvara-render -l fragment -d 'With --format html: only the pre block'
complete -c kelvara-render -s o -r -F -d 'Write to PATH instead of standard output'
complete -c kelvara-render -l trace -r -F -d 'Write the trace log to PATH'
complete -c kelvara-render -l help -d 'Print the options and exit'
complete -c kelvara-render -l version -d 'Print the version and exit'
