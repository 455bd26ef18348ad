alias lines {
  ; a comment

  if ($1 > 2) {
    echo -a %x & <y>
  }
}
menu channel {
  Item:/echo $chan
}