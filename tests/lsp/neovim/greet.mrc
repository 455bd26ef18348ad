; Greets whoever joins, and counts them
on *:JOIN:#help:{
  if ($nick != $me) {
    inc %joins
    echo @greetings Grüße 👋 $nick ( $+ %joins $+ )
  }
  elseif (%joins > 100) goto done
  :done
}
alias -l count { return %joins }
menu channel {
  Count:echo -a $count
}
