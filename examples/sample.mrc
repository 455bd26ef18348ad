; Kelvara sample script: a little of everything the colouring knows.
alias greet {
  if ($1 == $null) && (%greeting) { echo -a %greeting | halt }
  elseif $nick != $me echo -a Hello $upper($1) from $me
  var %n = 1,%max = $iif($2,$2,3)
  while (%n <= %max) {
    echo @log line %n $+ : $left($1,%n)
    inc %n
  }
  :done
  return
}
menu nicklist {
  .Whois:whois $1
  Greet:greet $1
}
on *:TEXT:!hello*:#:msg $chan Hi $nick $&
  and welcome
raw 332:*:echo -a Topic: $3-
dialog about {
  title "About"
}
