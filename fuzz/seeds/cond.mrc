alias t {
  if ($1 == a) && (%b) { echo x | halt }
  elseif %c == 1 echo y
  while $& 
 (%i < 3) inc %i
  var %a = 1,%b 2
 :l
 goto l
  echo $f($g(a
}