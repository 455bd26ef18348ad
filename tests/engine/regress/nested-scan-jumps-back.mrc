raw 1:$(
(a)
(b) $(
