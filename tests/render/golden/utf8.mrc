; Golden script: <tags> & "quotes" in a comment
alias show {
  echo -a $café(<a>,b & c) 04red "x"  %naïve = 1 \ {x} 😀
	if (%n < 2) && ($len > 3) { halt }
}
