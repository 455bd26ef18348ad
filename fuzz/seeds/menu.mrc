menu nicklist,query {
  Info
  .Whois:whois $$1
  ..Op:{ mode # +o $$1 }
}
