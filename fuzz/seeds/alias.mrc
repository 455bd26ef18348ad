alias hi {
  if (!%x) echo $upper(a,b)
  ; done
}
