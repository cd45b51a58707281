* ONTAPE.PRG -- the programs of tape number tapeno and the minutes they use
* (tapeno, not tape: a field of the same name would stand for it)
SET INDEX TO VIDTAPE, VIDTITLE, VIDEOLOG
STORE STR(tapeno,3) TO key
FIND &key
STORE 0 TO used
DO WHILE TAPE = tapeno .AND. .NOT. EOF
  ? TITLE + " " + HRS + ":" + MIN
  STORE used + VAL(HRS) * 60 + VAL(MIN) TO used
  SKIP
ENDDO
? "Minutes used" + STR(used,5)
SET INDEX TO VIDTITLE, VIDTAPE, VIDEOLOG
RETURN
