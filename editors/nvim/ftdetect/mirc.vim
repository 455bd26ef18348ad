" Scripts (.mrc) and alias files (.als), in any letter case.
autocmd BufNewFile,BufRead *.[mM][rR][cC],*.[aA][lL][sS] setfiletype mirc
