on 1:TEXT:hello:#:echo $nick
on 1::TEXT:#:{
}
on me:1:JOIN:#:
{ msg # hi }
