* STORIES.PRG -- the story lines told about one person
ERASE
ACCEPT "Reference number " TO who
SELECT SECONDARY
FIND &who
STORE 0 TO lines
DO WHILE REF:CODE = who .AND. .NOT. EOF
  STORE lines + 1 TO lines
  IF lines <= 5
    ? TEXT
  ENDIF
  SKIP
ENDDO
? STR(lines,3) + " lines about " + who
SELECT PRIMARY
WAIT
RETURN
